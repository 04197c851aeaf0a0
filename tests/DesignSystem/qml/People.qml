import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem

// Avatars, workspace marks, a campaign card, the flow layout, arrow-key picking and a reading
// side, driven by tst_people.
Window {
    id: root
    width: 640
    height: 480
    visible: true
    color: "white"

    property string mediaOrigin
    property bool rtl: false
    property var selected: undefined
    property int selects: 0
    property int clears: 0
    property var rowIds: Array.from({ length: 50 }, (_, i) => "row" + i)
    property string logo
    property var campaigns: ({})
    property var dismissed: []
    property alias rows: rows
    property alias flow: flow
    property alias card: card
    property alias mark: mark

    QtObject {
        id: engagement
        property var campaigns: root.campaigns
        function campaignCard(placement) { return campaigns[placement] || null; }
        function dismissCard(campaign) { root.dismissed = root.dismissed.concat([campaign.id]); }
    }

    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: root.rtl
        LayoutMirroring.childrenInherit: true

        AvatarView { objectName: "disconnected"; x: 10; y: 10; size: 48; presence: "disconnected" }
        AvatarView { objectName: "offline"; x: 70; y: 10; size: 48; presence: "offline" }
        AvatarView { objectName: "ai"; x: 130; y: 10; size: 48; kind: AvatarView.Ai; os: "Windows"; name: "Sara" }
        AvatarView { objectName: "flagged"; x: 190; y: 10; size: 48; countryCode: "TR"; presence: "online"; os: "Mac" }
        AvatarView { objectName: "photo"; x: 250; y: 10; size: 48; imageURL: root.mediaOrigin + "/media/img/photo"; os: "Linux" }
        WorkspaceMark { id: mark; objectName: "mark"; x: 310; y: 10; size: 48; logoURL: root.logo }

        FlowLayout {
            id: flow
            objectName: "flow"
            x: 10; y: 80; width: 120
            spacing: 6
            Repeater {
                model: 3
                Rectangle { objectName: "tag" + index; width: 50; height: 20; color: "gray" }
            }
        }

        ListView {
            id: rows
            objectName: "rows"
            x: 150; y: 80; width: 100; height: 100
            clip: true
            model: root.rowIds
            delegate: Rectangle { width: 100; height: 30; color: modelData === root.selected ? "lightblue" : "white" }
            ArrowKeyPicking.ids: root.rowIds
            ArrowKeyPicking.selected: root.selected
            ArrowKeyPicking.clearable: true
            ArrowKeyPicking.onSelect: id => { root.selected = id; root.selects++; }
            ArrowKeyPicking.onClear: { root.selected = undefined; root.clears++; }
        }

        TextArea {
            objectName: "editor"
            x: 270; y: 80; width: 200; height: 60
            text: "hello"
            ReadingSide.rightToLeft: root.rtl
        }

        CampaignCard {
            id: card
            objectName: "card"
            x: 10; y: 200; width: 320
            placement: "inbox_list"
            engagement: engagement
        }
    }
}

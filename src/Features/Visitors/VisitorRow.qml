import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Visitors

// One live visitor in the list: avatar with the presence dot, the name (with the in-chat chip),
// where and how long ago, and the page it is on (always left to right, shortened in the middle).
RowLayout {
    id: row

    required property var visitor // the whole record (the list's `visitor` role)
    property bool reduceMotion: false
    property bool selected: false

    readonly property var contact: visitor.contact
    readonly property var geo: visitor.geo

    spacing: 12

    AvatarView {
        reduceMotion: row.reduceMotion
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        size: 40
        kind: AvatarView.Visitor
        name: row.contact ? ServerText.line(row.contact.name ?? "") : undefined
        email: row.contact ? row.contact.email : undefined
        os: row.visitor.os
        countryCode: row.geo ? row.geo.countryCode : undefined
        imageURL: row.contact ? row.contact.avatarUrl : undefined
        presence: row.visitor.statusClass
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                objectName: "visitorName"
                Layout.fillWidth: true
                text: ServerText.name(row.visitor.name)
                size: 13.5
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Chip {
                visible: row.visitor.conversation !== undefined
                text: Texts.t("visitorInChat")
                foreground: AppPalette.brand
                background: AppPalette.brandSoft
            }
        }
        AppText {
            objectName: "visitorWhere"
            Layout.fillWidth: true
            text: VisitorsLook.whereLine(ServerText.line(row.visitor.location), Texts.t("visitorsUnknownLocation"), row.visitor.agoText)
            size: 12
            color: AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            objectName: "visitorPage"
            Layout.fillWidth: true
            text: ServerText.line(row.visitor.pageText)
            size: 12
            color: row.selected ? AppPalette.text2 : AppPalette.text3
            elide: Text.ElideMiddle
            maximumLineCount: 1
            // Addresses read left to right in every language, against the leading edge.
            LayoutMirroring.enabled: false
            horizontalAlignment: AppEnvironment.rightToLeft ? Text.AlignRight : Text.AlignLeft
        }
    }
}

import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Contacts

// A contact row's menu: writing an e-mail, copying the address, copying the number, each only
// when the contact has it. show(email, phone) opens it at the pointer; picked(entry) tells
// which entry ({ action, title, value }) was chosen.
T.Menu {
    id: menu

    property var entries: []

    signal picked(var entry)

    function show(email, phone) {
        entries = ContactLook.rowMenu(email, phone, AppEnvironment.language)
        if (entries.length > 0)
            popup()
    }

    implicitWidth: Math.max(200, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 5
    margins: 8
    AppFont.size: 13

    Instantiator {
        model: menu.entries
        delegate: T.MenuItem {
            id: entry
            required property var modelData
            objectName: "menu-" + modelData.action
            implicitWidth: label.implicitWidth + leftPadding + rightPadding
            implicitHeight: 28
            leftPadding: 10
            rightPadding: 10
            text: modelData.title
            onTriggered: menu.picked(modelData)
            contentItem: AppText {
                id: label
                text: entry.text
                color: entry.highlighted ? "white" : AppPalette.text
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                radius: 5
                color: entry.highlighted ? AppPalette.brand : "transparent"
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }

    contentItem: ListView {
        LayoutMirroring.enabled: AppEnvironment.rightToLeft
        LayoutMirroring.childrenInherit: true
        implicitHeight: contentHeight
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const item = menu.itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest
        }
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -3
            radius: 9
            color: Qt.rgba(0, 0, 0, AppPalette.dark ? 0.45 : 0.12)
        }
        Panel {
            anchors.fill: parent
            radius: 8
        }
    }
}

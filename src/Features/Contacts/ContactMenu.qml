import QtQuick
import QtQuick.Layouts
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

    contentItem: Column {
        LayoutMirroring.enabled: AppEnvironment.rightToLeft
        LayoutMirroring.childrenInherit: true
        Repeater {
            model: menu.entries
            T.MenuItem {
                id: entry
                required property var modelData
                objectName: "menu-" + modelData.action
                width: Math.max(implicitWidth, menu.availableWidth)
                implicitWidth: label.implicitWidth + leftPadding + rightPadding
                implicitHeight: 28
                leftPadding: 10
                rightPadding: 10
                text: modelData.title
                Accessible.name: modelData.title
                onTriggered: {
                    menu.picked(modelData)
                    menu.close()
                }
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
        }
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

import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// The contacts detail pane: the picked contact's profile, or a placeholder while none is
// picked (or its record is not there yet). Another contact's profile reuses the pane, from its
// top: building the pane anew took longer than a frame.
Item {
    id: pane
    objectName: "contactDetail"

    required property ContactsModel model
    // The setting that asks for less motion, handed to the profile's cards.
    property bool reduceMotion: false

    Component.onCompleted: model.activate()
    Component.onDestruction: model.deactivate()

    Rectangle {
        anchors.fill: parent
        color: AppPalette.appBackground
    }

    Loader {
        id: profile
        anchors.fill: parent
        active: pane.model.hasProfile
        sourceComponent: profileView
    }
    // Each contact's profile starts at its top; its rows take the new record's values.
    Connections {
        target: pane.model
        function onSelectedIdChanged() {
            if (profile.item)
                profile.item.toTop()
        }
    }
    Component {
        id: profileView
        ContactProfileView {
            model: pane.model
            reduceMotion: pane.reduceMotion
        }
    }

    Column {
        objectName: "contactPlaceholder"
        anchors.centerIn: parent
        visible: !pane.model.hasProfile
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 19
            color: AppPalette.brandSoft
            Symbol {
                anchors.centerIn: parent
                name: "person.crop.rectangle"
                size: 30
                color: AppPalette.brand
            }
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.t("noContactSelected")
            size: 16
            weight: Font.DemiBold
        }
    }
}

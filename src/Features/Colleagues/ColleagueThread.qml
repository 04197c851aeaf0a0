import QtQuick
import Vantik.DesignSystem
import Vantik.Model

// The detail pane of team chat: the thread with the open colleague, or a note to choose one.
// Another colleague builds a fresh thread view (drop highlight, scroll place); a new record
// of the same one keeps it. It activates the section while it is on screen.
Item {
    id: page
    objectName: "colleagueThread"

    required property ColleaguesModel model
    required property PreferencesState preferences
    property bool reduceMotion: false

    readonly property string peerId: model.hasPeer ? model.peer.userId : ""
    readonly property alias thread: loader.item

    Component.onCompleted: page.model.activate()
    Component.onDestruction: page.model.deactivate()

    Rectangle {
        anchors.fill: parent
        color: AppPalette.chatBackground
    }

    EmptyState {
        objectName: "noColleague"
        visible: !page.model.hasPeer
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        systemImage: "person.2"
        tint: AppPalette.brand
        title: Texts.t("noColleagueSelected")
        message: Texts.t("noColleagueSelectedBody")
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: page.peerId !== ""
        sourceComponent: threadView
    }
    // Another colleague: a new thread view.
    onPeerIdChanged: {
        loader.active = false
        loader.active = Qt.binding(() => page.peerId !== "")
    }

    Component {
        id: threadView
        TeamThreadView {
            model: page.model
            reduceMotion: page.reduceMotion
        }
    }
}

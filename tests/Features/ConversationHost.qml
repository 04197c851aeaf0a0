import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Inbox
import Vantik.Chat

// The inbox column and the conversation column side by side, as the shell places them, over
// the application model the test signed in.
AppWindow {
    id: host

    required property InboxModel inbox
    required property var route
    property string language: "en"
    property bool dark: false
    property real listWidth: 340
    readonly property alias inboxList: inboxList
    readonly property alias chatView: chatView

    visible: true
    title: "Conversation views"

    // What the frame does for the real windows.
    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        InboxList {
            id: inboxList
            Layout.preferredWidth: host.listWidth
            Layout.fillHeight: true
            inbox: host.inbox
            route: host.route
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        ChatView {
            id: chatView
            Layout.fillWidth: true
            Layout.fillHeight: true
            inbox: host.inbox
            preferences: AppModel.preferences
            navigation: AppModel.navigation
        }
    }
}

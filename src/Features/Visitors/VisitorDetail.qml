import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Visitors

// The detail column of the visitors page: the map, and while a visitor is selected its side
// panel on the trailing edge (sliding in and out). A chat that could not be started shows in
// an alert. Showing the column activates the model.
Item {
    id: page
    objectName: "visitorDetail"

    required property VisitorsModel model
    // The panel appears and goes at once while the desktop asks for less motion.
    property bool reduceMotion: false
    readonly property bool panelShown: model.selectedId !== ""
    readonly property alias map: map
    // Once the list is in and a frame of the page is on screen, the panel is built, hidden,
    // over no visitor: the first pick only fills it.
    property bool prebuilt: false
    readonly property bool panelReady: panelLoader.status === Loader.Ready

    Component.onDestruction: if (model)
        model.deactivate()

    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t("navVisitors")

    FrameWaiter {
        window: page.Window.window
        waiting: !page.prebuilt && !page.model.loading
        onDrawn: page.prebuilt = true
    }

    VisitorsMap {
        id: map
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: side.left
        model: page.model
        reduceMotion: page.reduceMotion
    }

    Item {
        id: side
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: page.panelShown ? 341 : 0
        clip: true
        Behavior on width {
            objectName: "panelSlide"
            enabled: !page.reduceMotion
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: AppPalette.line
        }
        Loader {
            id: panelLoader
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 340
            active: page.panelShown || side.width > 0 || page.prebuilt
            // Built ahead in the idle time between frames; a pick before it is done completes
            // it at once.
            asynchronous: !page.panelShown
            visible: page.panelShown || side.width > 0
            opacity: page.panelShown ? 1 : 0
            // While it fades the panel is drawn once into a layer and the layer blended at each
            // frame, rather than every text and fill of it blended again.
            layer.enabled: visible && opacity < 1
            Behavior on opacity {
                objectName: "panelFade"
                enabled: !page.reduceMotion
                NumberAnimation { duration: 220 }
            }
            sourceComponent: VisitorPanel {
                reduceMotion: page.reduceMotion
                model: page.model
            }
        }
    }

    // The alert follows the model's notice (a popup that closes itself drops a binding).
    Connections {
        target: page.model
        function onNoticeChanged() {
            if (page.model.notice.shown)
                alert.open();
            else
                alert.close();
        }
    }
    Component.onCompleted: {
        model.activate();
        if (model.notice.shown)
            alert.open();
    }

    Popup {
        id: alert
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        width: Math.min(360, page.width - 48)
        padding: 20
        onClosed: if (page.model.notice.shown)
            page.model.clearNotice()
        background: Rectangle {
            radius: 12
            color: AppPalette.surface
            border.width: 1
            border.color: AppPalette.line
        }
        contentItem: ColumnLayout {
            objectName: "chatAlert"
            spacing: 10
            Accessible.role: Accessible.AlertMessage
            Accessible.name: Texts.t("visitorStartChat")
            LayoutMirroring.enabled: AppEnvironment.rightToLeft
            LayoutMirroring.childrenInherit: true
            AppText {
                Layout.fillWidth: true
                text: Texts.t("visitorStartChat")
                size: 14
                weight: Font.Bold
            }
            AppText {
                objectName: "chatAlertMessage"
                Layout.fillWidth: true
                text: page.model.notice.message
                wrapMode: Text.Wrap
                color: AppPalette.text2
            }
            ProminentButton {
                objectName: "chatAlertOk"
                Layout.alignment: Qt.AlignRight
                text: Texts.t("ok")
                Accessible.name: text
                onClicked: page.model.clearNotice()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// The send button in two halves: the main half sends and shows the post-send action in force;
// the chevron (only with `choosable`) lists the actions and hands the pick to `choose`. It dims
// at once while the desktop asks for less motion (`reduceMotion`).
Item {
    id: button

    property string action: "none"
    property bool canSend: true
    property bool choosable: true
    property bool reduceMotion: false
    signal send
    signal choose(string action)
    // The action list closed (a pick, Escape or a press elsewhere).
    signal closed

    property bool showActions: false
    readonly property var actions: [
        { id: "none", icon: "paperplane.fill", key: "sendOnly" },
        { id: "wait_for_customer", icon: "clock.fill", key: "sendAndWait" },
        { id: "resolve", icon: "checkmark.circle.fill", key: "sendAndResolve" }
    ]
    readonly property var current: actions.find(a => a.id === action) || actions[0]
    readonly property bool hovering: hover.hovered


    implicitWidth: halves.implicitWidth
    implicitHeight: 34
    opacity: canSend ? 1 : 0.55
    Behavior on opacity {
        objectName: "sendDim"
        enabled: !button.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: height / 2
        color: AppPalette.brand
        opacity: button.canSend ? 0.28 : 0
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        gradient: Gradient {
            GradientStop {
                position: 0
                color: button.hovering && button.canSend ? Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.92) : AppPalette.brand
            }
            GradientStop { position: 1; color: AppPalette.brand }
        }
    }

    RowLayout {
        id: halves
        anchors.fill: parent
        spacing: 0
        // Both halves are buttons of their own, reached by Tab and pressed with Space or Return.
        T.AbstractButton {
            id: sendMain
            objectName: "sendMain"
            Layout.fillHeight: true
            implicitWidth: main.implicitWidth + 13 + (button.choosable ? 10 : 14)
            focusPolicy: Qt.StrongFocus
            Accessible.name: Texts.t(button.current.key)
            Accessible.description: Texts.t(button.current.key + "Hint")
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: if (button.canSend) button.send()
            background: Rectangle {
                radius: height / 2
                color: "transparent"
                border.width: sendMain.visualFocus ? 2 : 0
                border.color: "white"
            }
            RowLayout {
                id: main
                anchors.verticalCenter: parent.verticalCenter
                x: 13
                spacing: 6
                Symbol {
                    objectName: "sendIcon"
                    name: button.current.icon
                    size: 12.5
                    color: "white"
                    transform: Scale {
                        origin.x: 6.25
                        xScale: button.action === "none" && AppEnvironment.language === "fa" ? -1 : 1
                    }
                }
                AppText {
                    text: Texts.t(button.current.key + "Short")
                    size: 12.5
                    weight: Font.DemiBold
                    color: "white"
                }
            }
            HoverHandler { id: mainHover }
            ToolTip.visible: mainHover.hovered
            ToolTip.text: Texts.t(button.current.key) + " \u2014 " + Texts.t(button.current.key + "Hint")
        }
        Rectangle {
            visible: button.choosable
            implicitWidth: 1
            implicitHeight: 18
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        T.AbstractButton {
            id: chevron
            objectName: "sendChevron"
            visible: button.choosable
            implicitWidth: 28
            Layout.fillHeight: true
            focusPolicy: Qt.StrongFocus
            Accessible.name: Texts.t("sendActions")
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: button.showActions = !button.showActions
            background: Rectangle {
                radius: height / 2
                color: "transparent"
                border.width: chevron.visualFocus ? 2 : 0
                border.color: "white"
            }
            Symbol {
                anchors.centerIn: parent
                name: button.showActions ? "chevron.down" : "chevron.up"
                size: 10
                color: "white"
            }
            HoverHandler { id: chevronHover }
            ToolTip.visible: chevronHover.hovered && !button.showActions
            ToolTip.text: Texts.t("sendActions")
            AppPopup {
                id: popup
                objectName: "sendActionsPopup"
                visible: button.showActions
                y: -height - 6
                x: AppEnvironment.rightToLeft ? 0 : chevron.width - width
                // A press on the chevron is left to its click, which closes the list; the list
                // takes the focus so that Escape closes it.
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                focus: true
                onClosed: {
                    button.showActions = false
                    button.closed()
                }
                ChoiceList {
                    reduceMotion: button.reduceMotion
                    title: Texts.t("sendActions")
                    selected: button.action
                    choices: button.actions.map(a => ({
                        id: a.id, title: Texts.t(a.key), hint: Texts.t(a.key + "Hint"), systemImage: a.icon,
                        tint: a.id === button.action ? AppPalette.brand : AppPalette.text2
                    }))
                    onPick: id => {
                        button.showActions = false
                        if (button.actions.some(a => a.id === id))
                            button.choose(id)
                    }
                }
            }
        }
    }
}

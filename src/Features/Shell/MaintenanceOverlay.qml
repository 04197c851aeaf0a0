import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Login
import Vantik.Shell

// The veil over the whole window while the service announces maintenance: the window's content
// dimmed and unreachable beneath one card with the message in the interface language, the
// planned end, and the buttons to quit, open the status page (https only) and check again.
Item {
    id: overlay

    required property PlatformState platform
    // The veil comes at once and the spinner stands still while the desktop asks for less motion.
    property bool reduceMotion: false
    objectName: "maintenanceOverlay"

    readonly property string statusLink: overlay.platform.statusLink

    // Nothing while a check runs.
    function retryNow() {
        if (!overlay.platform.checking)
            overlay.platform.refreshInBackground();
    }

    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity {
        objectName: "veilFade"
        enabled: !overlay.reduceMotion
        SpringAnimation {
            spring: 25
            damping: 1
            epsilon: 0.01
        }
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: Texts.t("maintenanceTitle")

    // The veil: clicks, wheels and hovers stop here.
    Rectangle {
        anchors.fill: parent
        color: AppPalette.material
        opacity: 0.75
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(AppPalette.appBackground.r, AppPalette.appBackground.g, AppPalette.appBackground.b, 0.25)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        id: card
        objectName: "maintenanceCard"
        anchors.centerIn: parent
        width: 460
        height: column.implicitHeight + 56
        focus: true
        Component.onCompleted: forceActiveFocus()
        Keys.onReturnPressed: overlay.retryNow()
        Keys.onEnterPressed: overlay.retryNow()

        SoftShadow {
            anchors.fill: parent
            radius: 26
            color: Qt.rgba(0, 0, 0, 0.18)
            blur: 30
            offsetY: 12
        }
        // No blur on this platform: the card must not let the window show through it.
        Rectangle {
            anchors.fill: parent
            radius: 26
            color: AppPalette.surface
        }
        GlassCard {
            anchors.fill: parent
            radius: 26
            tint: Qt.rgba(AppPalette.warning.r, AppPalette.warning.g, AppPalette.warning.b, 0.06)
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.leftMargin: 32
            anchors.rightMargin: 32
            anchors.topMargin: 28
            anchors.bottomMargin: 28
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 68
                implicitHeight: 68
                radius: 20
                color: Qt.rgba(AppPalette.warning.r, AppPalette.warning.g, AppPalette.warning.b, 0.14)

                Symbol {
                    anchors.centerIn: parent
                    name: "wrench.and.screwdriver.fill"
                    size: 28
                    color: AppPalette.warning
                }
            }
            AppText {
                objectName: "maintenanceTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Texts.t("maintenanceTitle")
                size: 20
                weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "maintenanceMessage"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: overlay.platform.maintenanceMessage !== "" ? overlay.platform.maintenanceMessage : Texts.t("maintenanceBody")
                size: 13.5
                color: AppPalette.text2
                wrapMode: Text.Wrap
            }
            Item {
                objectName: "maintenanceUntil"
                Layout.alignment: Qt.AlignHCenter
                visible: untilText.text !== ""
                implicitWidth: untilRow.implicitWidth + 24
                implicitHeight: untilRow.implicitHeight + 10

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: AppPalette.warningSoft
                }
                RowLayout {
                    id: untilRow
                    anchors.centerIn: parent
                    spacing: 5

                    Symbol {
                        name: "clock"
                        size: 12.5
                        color: AppPalette.warning
                    }
                    AppText {
                        id: untilText
                        objectName: "untilText"
                        text: MaintenanceText.until(overlay.platform.maintenanceUntil, AppEnvironment.language)
                        size: 12.5
                        weight: Font.DemiBold
                        color: AppPalette.warning
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 8

                GlassButton {
                    objectName: "quitApp"
                    controlSize: ControlSize.Large
                    text: Texts.t("quitApp")
                    onClicked: ShellActions.quit()
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                GlassButton {
                    objectName: "helpStatus"
                    visible: overlay.statusLink !== ""
                    controlSize: ControlSize.Large
                    symbol: "arrow.up.forward"
                    text: Texts.t("helpStatus")
                    onClicked: ShellActions.openHttps(overlay.statusLink)
                }
                ProminentButton {
                    id: retry
                    objectName: "retry"
                    controlSize: ControlSize.Large
                    tint: AppPalette.brand
                    enabled: !overlay.platform.checking
                    text: Texts.t("retry")
                    onClicked: overlay.retryNow()

                    contentItem: Item {
                        implicitWidth: retryRow.implicitWidth
                        implicitHeight: 30

                        Row {
                            id: retryRow
                            anchors.centerIn: parent
                            spacing: 6

                            Spinner {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: overlay.platform.checking
                                running: overlay.platform.checking
                                reduceMotion: overlay.reduceMotion
                                size: 14
                                color: "white"
                            }
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: retry.text
                                size: 15
                                color: "white"
                            }
                        }
                    }
                }
            }
        }
    }
}

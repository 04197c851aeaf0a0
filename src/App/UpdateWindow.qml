import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.App

// The updater's window: what the check found and what the user may do about it.
AppWindow {
    id: window

    readonly property UpdateService updates: AppModel.updates
    readonly property int state: updates.state

    objectName: "updates"
    title: Texts.t("updateTitle")
    width: 460
    height: Math.max(180, body.implicitHeight + 40)
    minimumWidth: 380
    minimumHeight: 160
    flags: Qt.Dialog
    visible: updates.attention

    onClosing: updates.dismiss()

    // Built while the window is shown: at launch it is hidden.
    Loader {
        id: body
        anchors.fill: parent
        anchors.margins: 20
        active: window.visible
        sourceComponent: content
    }

    Component {
        id: content

        ColumnLayout {
            spacing: 10

            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                Image {
                    source: "qrc:/app/icon.svg"
                    sourceSize: Qt.size(56, 56)
                    Layout.alignment: Qt.AlignTop
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    AppText {
                        objectName: "headline"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        size: 15
                        weight: Font.DemiBold
                        text: {
                            switch (window.state) {
                            case UpdateService.Checking: return Texts.t("updateChecking")
                            case UpdateService.UpToDate: return Texts.t("updateUpToDate", { version: AppModel.version })
                            case UpdateService.Available: return Texts.t("updateAvailable", { version: window.updates.foundVersion })
                            case UpdateService.Downloading: return Texts.t("updateDownloading", { version: window.updates.foundVersion })
                            case UpdateService.Ready: return Texts.t("updateReady", { version: window.updates.foundVersion })
                            case UpdateService.PackageManaged: return Texts.t("updatePackageManaged", { version: window.updates.foundVersion })
                            case UpdateService.Failed: return Texts.t("updateFailed")
                            }
                            return ""
                        }
                    }
                    AppText {
                        objectName: "notes"
                        Layout.fillWidth: true
                        visible: text.length > 0 && (window.state === UpdateService.Available || window.state === UpdateService.PackageManaged)
                        text: window.updates.releaseNotes
                        color: AppPalette.text2
                        wrapMode: Text.Wrap
                        maximumLineCount: 8
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        visible: window.state === UpdateService.Downloading
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: 6
                        radius: 3
                        color: AppPalette.line
                        Rectangle {
                            width: parent.width * window.updates.progress
                            height: parent.height
                            radius: 3
                            color: AppPalette.brand
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                GlassButton {
                    objectName: "later"
                    visible: window.state === UpdateService.Available || window.state === UpdateService.Ready
                    text: Texts.t("updateLater")
                    onClicked: window.updates.dismiss()
                }
                GlassButton {
                    objectName: "close"
                    visible: window.state === UpdateService.UpToDate || window.state === UpdateService.PackageManaged
                             || window.state === UpdateService.Failed || window.state === UpdateService.Checking
                    text: Texts.t("close")
                    onClicked: window.updates.dismiss()
                }
                ProminentButton {
                    objectName: "install"
                    visible: window.state === UpdateService.Available
                    text: Texts.t("updateInstall")
                    onClicked: window.updates.install()
                }
                ProminentButton {
                    objectName: "restart"
                    visible: window.state === UpdateService.Ready
                    text: Texts.t("updateRestart")
                    onClicked: AppFrame.restart()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The notices of a call. Once it has failed: why, and what to do. While it is live, in this
// order: the hand-over, the warning (unless it is the blocked device's own), the blocked device
// (with the button to the desktop's privacy settings where there is one); these go the moment
// the call ends. `docked` takes the docked panel's smaller tinted capsules.
ColumnLayout {
    id: notices

    property LiveCall call
    property bool docked: false

    readonly property bool live: call !== null && !call.ended
    readonly property bool handedOn: live && call.transferredTo !== ""
    // One notice per cause: a refused device's warning gives way to the permission notice.
    readonly property bool warned: live && call.warningKey !== "" && CallLook.showsWarning(call.warningKey, call.mediaBlocked)
    readonly property bool blocked: live && call.mediaBlocked !== LiveCall.None
    // A failed call stays in its notice: why it failed and what to do, until it goes.
    readonly property bool failed: call !== null && call.ended && call.failureKey !== ""
    spacing: 8
    visible: handedOn || warned || blocked || failed

    Notice {
        objectName: "failureNotice"
        visible: notices.failed
        symbol: "phone.down.fill"
        tint: CallLook.danger
        label: notices.failed ? Texts.t(notices.call.failureKey) : ""
        lines: 6
        Accessible.name: notices.failed ? Texts.t("callFailed") + ". " + label : ""
    }

    Notice {
        id: transfer
        objectName: "transferNotice"
        visible: notices.handedOn
        symbol: "arrow.left.arrow.right"
        tint: CallLook.brand
        label: notices.call ? Texts.t(notices.call.handoverJoined ? "callHandoverJoined" : "callTransferredWaiting",
                                      { name: notices.call.transferredTo }) : ""
    }
    Notice {
        id: warning
        objectName: "warningNotice"
        visible: notices.warned
        symbol: "exclamationmark.triangle.fill"
        tint: CallLook.warning
        label: notices.call && notices.call.warningKey !== "" ? Texts.t(notices.call.warningKey) : ""
    }
    RowLayout {
        id: permission
        objectName: "permissionNotice"
        Layout.alignment: Qt.AlignHCenter
        visible: notices.blocked
        spacing: 8
        Notice {
            symbol: notices.docked ? "mic.slash.fill" : ""
            tint: notices.docked ? CallLook.warning : "transparent"
            label: Texts.t("mediaPermission")
        }
        GlassButton {
            objectName: "openPrivacySettings"
            visible: CallLook.canOpenPrivacySettings
            controlSize: ControlSize.Small
            text: Texts.t("openWindowsSettings")
            onClicked: CallLook.openPrivacySettings(notices.call.mediaBlocked)
        }
    }

    component Notice: Item {
        id: notice
        property string symbol
        property color tint
        property string label
        property int lines: notices.docked ? 2 : 6
        readonly property bool plain: tint.a === 0
        readonly property color ink: plain || Qt.colorEqual(tint, CallLook.brand) ? CallLook.ink : tint
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 520
        implicitWidth: row.implicitWidth + 24
        implicitHeight: row.implicitHeight + (notices.docked ? 10 : 12)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: label

        CallGlass {
            anchors.fill: parent
            capsule: !notice.plain
            radius: 12
            visible: !notices.docked
            tint: notice.plain ? "transparent" : Qt.rgba(notice.tint.r, notice.tint.g, notice.tint.b, 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            visible: notices.docked && !notice.plain
            color: Qt.rgba(notice.tint.r, notice.tint.g, notice.tint.b, 0.18)
        }
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, notice.width - 24)
            spacing: 6
            Symbol {
                visible: notice.symbol !== ""
                name: notice.symbol
                size: 12
                color: notice.ink
            }
            AppText {
                Layout.fillWidth: true
                Layout.maximumWidth: 460
                text: notice.label
                size: notices.docked ? 11.5 : 12
                color: notice.ink
                wrapMode: Text.Wrap
                maximumLineCount: notice.lines
                elide: Text.ElideRight
            }
        }
    }
}

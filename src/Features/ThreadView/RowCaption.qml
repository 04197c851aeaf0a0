import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.ThreadView

// The line under a message: its time and state, a clock while it is sent, and for one that
// failed, retry and discard (when the thread offers them).
RowLayout {
    id: caption
    objectName: "caption"

    property string meta
    property bool pending: false
    property bool failed: false
    property bool actions: failed
    readonly property color tone: failed ? AppPalette.danger : AppPalette.text3
    signal retry
    signal discard

    spacing: 4

    Symbol { visible: caption.failed; name: "exclamationmark.circle.fill"; size: 10.5; color: AppPalette.danger }
    Symbol { visible: caption.pending; name: "clock"; size: 9; color: caption.tone }
    AppText { objectName: "captionText"; text: caption.meta; size: 10.5; color: caption.tone }
    Loader {
        active: caption.failed && caption.actions
        visible: active
        sourceComponent: Row {
            spacing: 4
            Button {
                objectName: "retryRow"
                flat: true
                padding: 0
                leftPadding: 4
                background: null
                Accessible.name: Texts.t("retry")
                contentItem: AppText { text: Texts.t("retry"); size: 10.5; weight: Font.DemiBold; color: AppPalette.danger }
                onClicked: caption.retry()
            }
            Button {
                objectName: "discardRow"
                flat: true
                padding: 0
                background: null
                Accessible.name: Texts.t("discardUnsent")
                contentItem: AppText { text: Texts.t("discardUnsent"); size: 10.5; weight: Font.DemiBold; color: AppPalette.danger }
                onClicked: caption.discard()
            }
        }
    }
}

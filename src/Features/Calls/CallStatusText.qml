import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The one-line status of a call: its phase, or the running clock once the visitor was seen
// (the call's one clock, so every status line of the call ticks in step). Monospaced digits
// keep its width from second to second.
AppText {
    id: status

    property LiveCall call

    text: call ? call.statusText : ""
    color: CallLook.statusTint(call ? call.statusColor : LiveCall.Muted)
    elide: Text.ElideRight
    maximumLineCount: 1
}

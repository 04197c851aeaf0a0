pragma Singleton
import QtQuick

// The invisible mark that sets a label's own reading direction: right to left, or left to
// right whatever its first letters say.
QtObject {
    function mark(rightToLeft) {
        return rightToLeft ? "\u200F" : "\u200E"
    }
}

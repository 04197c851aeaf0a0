import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The floating cards of calls that want the operator: the call a colleague handed over above
// the call that rings, both at the trailing edge, 12 apart; nothing when neither exists.
ColumnLayout {
    id: stack

    // The application model (AppModel), from the shell's root view.
    required property AppModel app

    readonly property alias cards: cards
    // The desktop's reduce-motion setting: the ring stands still.
    property bool reduceMotion: false

    spacing: 12

    CallCards {
        id: cards
        app: stack.app
    }

    // Each card's file is read when its first call comes, not with the window.
    Loader {
        Layout.alignment: Qt.AlignRight
        visible: cards.handed
        active: cards.handed
        Component.onCompleted: setSource(Qt.resolvedUrl("HandedCallCard.qml"), {
            objectName: "handedCard",
            app: stack.app,
            cards: cards,
            reduceMotion: Qt.binding(() => stack.reduceMotion)
        })
    }

    Loader {
        Layout.alignment: Qt.AlignRight
        visible: cards.ringing
        active: cards.ringing
        Component.onCompleted: setSource(Qt.resolvedUrl("RingingCallCard.qml"), {
            cards: cards,
            reduceMotion: Qt.binding(() => stack.reduceMotion)
        })
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The running call's notes: the stored notes, then those being sent or failed, and the entry
// for the next one (Return sends, Shift+Return breaks the line at the caret). Everything lives
// in the call, so closing the panel loses nothing. `chrome` puts it on its own glass card.
Item {
    id: panel
    objectName: "callNotesPanel"

    property LiveCall call
    property bool reduceMotion: false
    property bool chrome: false
    signal close()

    readonly property var notes: call ? call.shownNotes : null
    readonly property bool draftEmpty: call === null || CallLook.blank(call.noteDraft)

    implicitWidth: 300
    implicitHeight: 420
    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t("callNotes")

    CallGlass {
        anchors.fill: parent
        radius: 18
        visible: panel.chrome
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Symbol {
                name: "note.text"
                size: 13
                color: CallLook.ink
            }
            AppText {
                Layout.fillWidth: true
                text: Texts.t("callNotes")
                size: 13
                weight: Font.DemiBold
                color: CallLook.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            AbstractButton {
                objectName: "notesClose"
                implicitWidth: 22
                implicitHeight: 22
                Accessible.role: Accessible.Button
                Accessible.name: Texts.t("close")
                ToolTip.visible: hovered
                ToolTip.text: Texts.t("close")
                hoverEnabled: true
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 10
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
                onClicked: panel.close()
            }
        }

        ListView {
            id: list
            objectName: "notesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: panel.call && !panel.call.notesLoading ? panel.notes : null
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: Texts.t("callNotes")
            onCountChanged: Qt.callLater(() => list.positionViewAtEnd())
            Component.onCompleted: Qt.callLater(() => list.positionViewAtEnd())

            BusyWheel {
                objectName: "notesLoading"
                reduceMotion: panel.reduceMotion
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                width: 20
                height: 20
                running: visible
                visible: panel.call !== null && panel.call.notesLoading
            }
            AppText {
                objectName: "notesEmpty"
                width: list.width
                visible: panel.call !== null && !panel.call.notesLoading && list.count === 0
                text: Texts.t("callNotesEmpty")
                size: 12
                color: CallLook.muted
                wrapMode: Text.Wrap
            }

            delegate: Rectangle {
                id: bubble
                required property string noteId
                required property string text
                required property var author
                required property var at
                required property int sending
                readonly property string byline: CallLook.byline(panel.call, author, at)

                width: list.width
                implicitHeight: lines.implicitHeight + 16
                radius: 10
                color: Qt.rgba(1, 1, 1, sending === CallNotesModel.No ? 0.07 : 0.045)
                opacity: sending === CallNotesModel.Going ? 0.75 : 1
                Accessible.role: Accessible.ListItem
                Accessible.name: (byline !== "" ? byline + ": " : "") + text

                ColumnLayout {
                    id: lines
                    x: 10
                    y: 8
                    width: parent.width - 20
                    spacing: 3
                    AppText {
                        Layout.fillWidth: true
                        visible: bubble.byline !== ""
                        text: bubble.byline
                        size: 11
                        color: CallLook.muted
                        elide: Text.ElideRight
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        text: bubble.text
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: CallLook.ink
                        selectionColor: CallLook.brand
                        AppFont.size: 12.5
                        horizontalAlignment: Text.AlignLeft
                        Accessible.role: Accessible.StaticText
                        Accessible.name: bubble.text
                    }
                    RowLayout {
                        visible: bubble.sending === CallNotesModel.Going
                        spacing: 5
                        BusyWheel {
                            reduceMotion: panel.reduceMotion
                            implicitWidth: 12
                            implicitHeight: 12
                            running: parent.visible
                        }
                        AppText {
                            text: Texts.t("callNoteSending")
                            size: 11
                            color: CallLook.muted
                        }
                    }
                    RowLayout {
                        visible: bubble.sending === CallNotesModel.Failed
                        spacing: 10
                        Symbol {
                            name: "exclamationmark.circle.fill"
                            size: 11
                            color: CallLook.danger
                        }
                        AppText {
                            text: Texts.t("callNoteFailed")
                            size: 11
                            weight: Font.DemiBold
                            color: CallLook.danger
                        }
                        TextLink {
                            objectName: "noteRetry"
                            label: Texts.t("callNoteRetry")
                            tint: CallLook.brand
                            onClicked: panel.call.retryNote(bubble.noteId)
                        }
                        TextLink {
                            objectName: "noteDiscard"
                            label: Texts.t("callNoteDiscard")
                            tint: CallLook.muted
                            onClicked: panel.call.discardNote(bubble.noteId)
                        }
                    }
                }
            }
        }

        AppText {
            objectName: "noteError"
            Layout.fillWidth: true
            visible: panel.call !== null && panel.call.noteError !== ""
            text: panel.call ? panel.call.noteError : ""
            size: 11.5
            color: CallLook.danger
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                implicitHeight: Math.min(entry.implicitHeight, entry.lineHeight * 5 + 16)
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.08)
                Flickable {
                    id: entryFlick
                    anchors.fill: parent
                    contentHeight: entry.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    TextArea.flickable: TextArea {
                        id: entry
                        objectName: "noteEntry"
                        readonly property real lineHeight: Math.max(16, font.pixelSize * 1.3)
                        placeholderText: Texts.t("callNotePlaceholder")
                        placeholderTextColor: CallLook.muted
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        color: CallLook.ink
                        background: null
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 8
                        bottomPadding: 8
                        AppFont.size: 13
                        ReadingSide.rightToLeft: AppEnvironment.rightToLeft
                        Accessible.role: Accessible.EditableText
                        Accessible.name: Texts.t("callNotePlaceholder")
                        onTextChanged: {
                            if (!panel.call)
                                return
                            const clipped = CallLook.clipGraphemes(text, 2000)
                            if (clipped !== text) {
                                const at = Math.min(cursorPosition, clipped.length)
                                text = clipped
                                cursorPosition = at
                            }
                            if (panel.call.noteDraft !== text)
                                panel.call.noteDraft = text
                        }
                        Keys.onPressed: event => {
                            const at = entry.cursorPosition
                            event.accepted = CallLook.noteKeyPressed(panel.call, event.key, event.modifiers)
                            // A line break goes to the end of the draft; the cursor stays put.
                            if (event.accepted && entry.cursorPosition !== at)
                                entry.cursorPosition = Math.min(at, entry.length)
                        }
                        Component.onCompleted: {
                            text = panel.call ? panel.call.noteDraft : ""
                            cursorPosition = length
                            forceActiveFocus()
                        }
                        Connections {
                            target: panel.call
                            function onNoteDraftChanged() {
                                if (entry.text !== panel.call.noteDraft)
                                    entry.text = panel.call.noteDraft
                            }
                        }
                    }
                }
            }
            AbstractButton {
                objectName: "noteSend"
                Layout.alignment: Qt.AlignBottom
                implicitWidth: 30
                implicitHeight: 30
                enabled: !panel.draftEmpty
                Accessible.role: Accessible.Button
                Accessible.name: Texts.t("callNoteSend")
                ToolTip.visible: hovered
                ToolTip.text: Texts.t("callNoteSend")
                hoverEnabled: true
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: "arrow.up.circle.fill"
                        size: 26
                        color: panel.draftEmpty ? Qt.rgba(1, 1, 1, 0.25) : CallLook.brand
                    }
                }
                onClicked: {
                    panel.call.addNote()
                    entry.forceActiveFocus()
                }
            }
        }
    }

    // A small text button of a failed note.
    component TextLink: AbstractButton {
        property string label
        property color tint
        implicitWidth: linkText.implicitWidth
        implicitHeight: linkText.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: label
        contentItem: AppText {
            id: linkText
            text: parent.label
            size: 11
            weight: Font.DemiBold
            color: parent.tint
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The workspace's saved replies, searched by `query` (shared with the composer's "/"
// trigger): a click puts the reply's body in the draft and calls `done`.
ColumnLayout {
    id: picker

    required property ChatModel chat
    property string query
    signal done

    readonly property alias loader: loader


    width: 360
    spacing: 8

    SavedRepliesLoader {
        id: loader
        chat: picker.chat
        query: picker.query
    }

    SearchField {
        objectName: "shortcutSearch"
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        prompt: Texts.t("searchShortcuts")
        text: picker.query
        onTextChanged: if (text !== picker.query) picker.query = text
    }
    AppText {
        objectName: "shortcutStatus"
        Layout.margins: 8
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        visible: loader.loaded && (loader.items.length === 0 || loader.failed)
        text: Texts.t(loader.failed ? "shortcutsUnavailableTitle" : "shortcutsEmptyTitle")
        size: 12.5
        color: AppPalette.text2
    }
    ListView {
        id: replies
        objectName: "shortcutList"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 12
        Layout.preferredHeight: Math.min(contentHeight, 300)
        clip: true
        spacing: 2
        model: loader.items
        ScrollBar.vertical: ScrollBar { policy: replies.contentHeight > 300 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
        delegate: Item {
            required property var modelData
            required property int index
            objectName: "reply" + index
            width: ListView.view.width
            implicitHeight: lines.implicitHeight + 12
            ColumnLayout {
                id: lines
                x: 8
                y: 6
                width: parent.width - 16
                spacing: 2
                RowLayout {
                    spacing: 8
                    AppText { text: modelData.title; size: 13; weight: Font.DemiBold }
                    AppText { text: modelData.shortcut; size: 11.5; color: AppPalette.brand }
                }
                AppText {
                    Layout.fillWidth: true
                    text: ChatText.oneLine(modelData.body)
                    size: 12
                    color: AppPalette.text2
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TapHandler {
                onTapped: {
                    loader.use(index)
                    picker.done()
                }
            }
        }
    }
}

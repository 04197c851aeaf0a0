import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat

// The conversation's tags as removable chips, and a field whose Return adds one.
ColumnLayout {
    id: section

    required property ChatModel chat
    required property var tags
    property string tagInput: ""
    onChatChanged: tagInput = ""
    readonly property alias field: field


    spacing: 10

    SectionLabel { text: Texts.t("tags") }
    AppText {
        visible: section.tags.length === 0
        text: Texts.t("noTags")
        size: 12
        color: AppPalette.text2
    }
    FlowLayout {
        objectName: "tagChips"
        visible: section.tags.length > 0
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: section.tags
            Item {
                required property string modelData
                objectName: "tag-" + modelData
                implicitWidth: chipRow.implicitWidth + 16
                implicitHeight: chipRow.implicitHeight + 6
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: AppPalette.brandSoft
                }
                RowLayout {
                    id: chipRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    AppText { objectName: "tagText"; text: ServerText.name(modelData); size: 11.5; weight: Font.DemiBold; color: AppPalette.brand }
                    BorderlessButton {
                        objectName: "removeTag"
                        symbol: "xmark"
                        symbolSize: 8
                        weight: Font.Bold
                        color: AppPalette.brand
                        toolTipText: Texts.t("removeTag")
                        onClicked: section.chat.details.setTagList(section.tags.filter(t => t !== modelData))
                    }
                }
            }
        }
    }
    TextField {
        id: field
        objectName: "tagField"
        Layout.fillWidth: true
        placeholderText: Texts.t("tagPlaceholder")
        Accessible.name: placeholderText
        text: section.tagInput
        onTextChanged: section.tagInput = text
        font: Typeface.font(12.5, Font.Normal)
        onAccepted: {
            section.chat.details.addTag(section.tagInput)
            section.tagInput = ""
            text = ""
        }
    }
}

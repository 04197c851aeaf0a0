import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// One colleague in the list: the avatar with its presence dot, the name and the preview of
// the last message (both stronger while messages are unread), the time of that message and
// the unread count.
RowLayout {
    id: row

    required property string name
    property bool reduceMotion: false
    required property string preview
    required property string presence
    required property var avatarUrl
    required property int unread
    required property string stamp

    spacing: 12

    AvatarView {
        reduceMotion: row.reduceMotion
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.leftMargin: 4
        size: 42
        kind: AvatarView.Operator
        name: row.name
        imageURL: row.avatarUrl
        presence: row.presence
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        AppText {
            objectName: "colleagueName"
            Layout.fillWidth: true
            text: ServerText.name(row.name)
            textFormat: Text.PlainText
            size: 13.5
            weight: row.unread > 0 ? Font.Bold : Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            objectName: "colleaguePreview"
            Layout.fillWidth: true
            text: row.preview
            textFormat: Text.PlainText
            size: 12.5
            color: row.unread > 0 ? AppPalette.text : AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    ColumnLayout {
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 6
        AppText {
            objectName: "colleagueTime"
            visible: row.stamp !== ""
            Layout.alignment: Qt.AlignRight
            text: row.stamp
            size: 11
            color: AppPalette.text3
        }
        Rectangle {
            objectName: "unreadBadge"
            visible: row.unread > 0
            Layout.alignment: Qt.AlignRight
            implicitWidth: Math.max(20, count.implicitWidth + 12)
            implicitHeight: 20
            radius: 6
            color: AppPalette.brand
            AppText {
                id: count
                anchors.centerIn: parent
                text: ChatText.localize(String(row.unread))
                size: 10.5
                weight: Font.Bold
                color: "white"
            }
        }
    }
}

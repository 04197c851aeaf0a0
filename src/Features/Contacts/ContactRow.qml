import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Contacts

// One contact in the list: the avatar, the display name, the e-mail (else phone, else
// company) and the location with its pin; absent lines take no room.
RowLayout {
    id: row

    property string name
    property bool reduceMotion: false
    property string detailLine
    property string location
    property var email
    property var avatarUrl
    property var os
    property var countryCode

    spacing: 12

    AvatarView {
        reduceMotion: row.reduceMotion
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.leftMargin: 2
        name: ServerText.line(row.name)
        email: row.email
        os: row.os
        countryCode: row.countryCode
        imageURL: row.avatarUrl
        size: 40
        kind: AvatarView.Visitor
        faceless: true
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.rightMargin: 2
        spacing: 1
        AppText {
            objectName: "contactName"
            Layout.fillWidth: true
            text: ServerText.name(row.name)
            size: 13.5
            weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            Layout.fillWidth: true
            visible: row.detailLine !== ""
            // An address or number reads left to right in a right-to-left row too.
            text: ContactLook.leftToRight(ServerText.line(row.detailLine))
            size: 12
            color: AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        RowLayout {
            Layout.fillWidth: true
            visible: row.location !== ""
            spacing: 4
            Symbol {
                name: "mappin.and.ellipse"
                size: 9
                color: AppPalette.text3
            }
            AppText {
                Layout.fillWidth: true
                text: ServerText.line(row.location)
                size: 11
                color: AppPalette.text3
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Settings

// The account pane: who is signed in (avatar, name, e-mail, workspace, presence line), the
// picture's upload, replacement and removal, the status choice while presence runs, the
// sign-out after a confirmation and the "settings" campaign card.
SettingsForm {
    id: pane

    required property AccountSettings account
    property bool reduceMotion: false
    property bool confirmSignOut: false
    property bool pickingPhoto: false

    readonly property PresenceService presence: account.presence

    objectName: "accountPane"
    paneHeight: account.paneHeight
    Component.onCompleted: account.activate()

    function choosePhoto() {
        if (!account.photoBusy)
            pickingPhoto = true;
    }

    SettingsSection {
        header: Texts.t("settingsAccount")

        RowLayout {
            objectName: "accountRow"
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 16

            T.AbstractButton {
                id: photo
                objectName: "photoButton"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 60
                implicitHeight: 60
                enabled: !pane.account.photoBusy
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: Texts.t(pane.account.hasPhoto ? "avatarReplace" : "avatarUpload")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                ToolTip.delay: 600
                onClicked: pane.choosePhoto()

                contentItem: Item {
                    AvatarView {
                        reduceMotion: pane.reduceMotion
                        anchors.fill: parent
                        name: pane.account.avatarName
                        email: pane.account.email
                        imageURL: pane.account.hasPhoto ? pane.account.avatarUrl : undefined
                        size: 60
                        kind: AvatarView.Operator
                        presence: pane.account.myState
                        faceless: false
                    }
                    Rectangle {
                        objectName: "photoBusy"
                        anchors.fill: parent
                        radius: width / 2
                        visible: pane.account.photoBusy
                        color: Qt.rgba(0, 0, 0, 0.35)
                        BusyWheel {
                            reduceMotion: pane.reduceMotion
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            running: parent.visible
                            palette.dark: "white"
                        }
                    }
                    // The camera badge on the top trailing corner.
                    Rectangle {
                        x: (photo.mirrored ? -2 : parent.width - width + 2)
                        y: -2
                        width: 20
                        height: 20
                        radius: 10
                        color: AppPalette.brand
                        border.width: 2
                        border.color: AppPalette.surface
                        Symbol {
                            anchors.centerIn: parent
                            name: "camera.fill"
                            size: 9
                            color: "white"
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: width / 2
                        color: "transparent"
                        border.width: photo.visualFocus ? 2 : 0
                        border.color: AppPalette.brand
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                AppText {
                    objectName: "accountName"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: pane.account.name
                    size: 17
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TextEdit {
                    objectName: "accountEmail"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: pane.account.email
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    color: AppPalette.text2
                    selectionColor: AppPalette.selected
                    AppFont.size: 12.5
                    horizontalAlignment: TextEdit.AlignLeft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                AppText {
                    objectName: "accountWorkspace"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: pane.account.workspaceName
                    size: 11.5
                    color: AppPalette.text3
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                RowLayout {
                    objectName: "presenceLine"
                    Layout.topMargin: 2
                    spacing: 5
                    Rectangle {
                        width: 7
                        height: 7
                        radius: 3.5
                        color: AppPalette.dot(pane.account.myState).fill
                    }
                    AppText {
                        objectName: "statusLine"
                        text: pane.account.statusLine
                        size: 11.5
                        color: AppPalette.text2
                        maximumLineCount: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                RowLayout {
                    objectName: "photoButtons"
                    Layout.topMargin: 4
                    spacing: 8
                    enabled: !pane.account.photoBusy

                    BorderlessButton {
                        objectName: "uploadPhoto"
                        symbol: "photo.badge.plus"
                        text: Texts.t(pane.account.hasPhoto ? "avatarReplace" : "avatarUpload")
                        symbolSize: 12
                        weight: Font.Medium
                        color: AppPalette.brand
                        focusPolicy: Qt.StrongFocus
                        onClicked: pane.choosePhoto()
                    }
                    BorderlessButton {
                        objectName: "removePhoto"
                        visible: pane.account.hasPhoto
                        symbol: "trash"
                        text: Texts.t("avatarRemove")
                        symbolSize: 12
                        weight: Font.Medium
                        color: AppPalette.danger
                        focusPolicy: Qt.StrongFocus
                        onClicked: pane.account.removePhoto()
                    }
                }
            }

            GlassButton {
                objectName: "signOutButton"
                Layout.alignment: Qt.AlignVCenter
                Layout.minimumWidth: 110
                Layout.leftMargin: 8
                text: Texts.t("signOut")
                Accessible.name: text
                onClicked: pane.confirmSignOut = true
            }
        }

        CampaignCard {
            objectName: "settingsCampaign"
            reduceMotion: pane.reduceMotion
            Layout.fillWidth: true
            Layout.topMargin: shown ? 8 : 0
            placement: "settings"
            engagement: pane.account.engagement
        }
    }

    SettingsSection {
        objectName: "statusSection"
        visible: pane.presence !== null
        header: Texts.t("menuStatus")

        SettingLabel {
            Layout.fillWidth: true
            title: Texts.t("statusHeader")
            hint: Texts.t(pane.account.invisible ? "statusInvisibleHint" : "statusOnlineHint")
            systemImage: pane.account.invisible ? "eye.slash" : "eye.fill"
        }
        ColumnLayout {
            objectName: "statusChoice"
            Layout.fillWidth: true
            Layout.leftMargin: 26
            spacing: 4
            enabled: !pane.account.changingStatus
            Accessible.role: Accessible.Grouping
            Accessible.name: Texts.t("statusHeader")

            Repeater {
                model: [{
                        "invisible": false,
                        "key": "statusOnlineForVisitors"
                    }, {
                        "invisible": true,
                        "key": "statusInvisible"
                    }]
                T.RadioButton {
                    id: option
                    required property var modelData
                    objectName: modelData.invisible ? "invisibleOption" : "onlineOption"
                    checked: pane.account.invisible === modelData.invisible
                    // The shown choice follows the presence service, not the click.
                    checkable: false
                    autoExclusive: false
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    text: Texts.t(modelData.key)
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: checked
                    implicitWidth: implicitIndicatorWidth + spacing + implicitContentWidth
                    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + 4
                    spacing: 8
                    onClicked: pane.account.setInvisible(modelData.invisible)
                    Keys.onDownPressed: pane.account.setInvisible(true)
                    Keys.onUpPressed: pane.account.setInvisible(false)
                    opacity: enabled ? 1 : 0.45

                    indicator: Rectangle {
                        x: option.mirrored ? option.width - width : 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        radius: 8
                        color: AppPalette.surface
                        border.width: option.visualFocus ? 2 : 1
                        border.color: option.checked || option.visualFocus ? AppPalette.brand : AppPalette.lineStrong
                        Rectangle {
                            anchors.centerIn: parent
                            width: 8
                            height: 8
                            radius: 4
                            visible: option.checked
                            color: AppPalette.brand
                        }
                    }
                    contentItem: AppText {
                        leftPadding: option.mirrored ? 0 : option.indicator.width + option.spacing
                        rightPadding: option.mirrored ? option.indicator.width + option.spacing : 0
                        text: option.text
                        size: 13
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    FileDialog {
        id: photoPicker
        currentFolder: FileChooser.startFolder(true)
        fileMode: FileDialog.OpenFile
        visible: pane.pickingPhoto
        nameFilters: [SettingsRules.photoFilter(Texts.t("avatarUpload"))]
        onAccepted: {
            pane.pickingPhoto = false;
            pane.account.uploadPhoto(selectedFile);
        }
        onRejected: pane.pickingPhoto = false
    }

    SettingsAlert {
        objectName: "signOutAlert"
        parent: pane
        shown: pane.confirmSignOut
        title: Texts.t("signOut")
        message: Texts.t("signOutConfirm")
        buttons: [{
                "id": "signOut",
                "text": Texts.t("signOut"),
                "destructive": true
            }, {
                "id": "cancel",
                "text": Texts.t("cancel")
            }]
        onClosed: pane.confirmSignOut = false
        onClicked: id => {
            pane.confirmSignOut = false;
            if (id === "signOut")
                pane.account.signOut();
        }
    }
    SettingsAlert {
        objectName: "accountAlert"
        parent: pane
        shown: pane.account.notice.shown
        title: pane.account.notice.title
        message: pane.account.notice.message
        buttons: [{
                "id": "ok",
                "text": Texts.t("ok")
            }]
        onClosed: pane.account.clearNotice()
        onClicked: pane.account.clearNotice()
    }
}

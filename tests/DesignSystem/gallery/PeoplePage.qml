import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// Avatars, glyphs, workspace marks, pickers, rows, the flow layout and campaign cards.
Item {
    id: page

    // The pictures come from the test's loopback server; without one there are none.
    property string mediaOrigin
    function media(name) { return mediaOrigin !== "" ? mediaOrigin + "/media/img/" + name : undefined; }
    readonly property bool fa: AppEnvironment.rightToLeft
    property string selectedRow: "b"
    property string status: "pending"

    readonly property var statusChoices: [
        { id: "open", title: fa ? "باز" : "Open", dot: AppPalette.success },
        { id: "pending", title: fa ? "در انتظار" : "Pending", dot: AppPalette.warning },
        { id: "resolved", title: fa ? "حل شده" : "Resolved", dot: AppPalette.info }
    ]
    readonly property var people: [
        { id: "__nobody__", title: fa ? "بدون مسئول" : "Unassigned", systemImage: "person.crop.circle.badge.xmark", tint: AppPalette.text3 },
        { id: "u1", title: "Sara Karimi", hint: fa ? "پشتیبانی · آنلاین" : "Support · online", person: { name: "Sara Karimi" } },
        // A picture of its own: two views sharing one download is the image store's test, not the gallery's.
        { id: "u2", title: "Omid Rahimi", person: { name: "Omid Rahimi", photo: media("omid-small") } },
        { id: "u3", title: "Deniz Yılmaz", hint: fa ? "فروش" : "Sales", person: { name: "Deniz Yılmaz" } }
    ]

    // A stand-in for the engagement service: one campaign per placement.
    QtObject {
        id: engagement
        property var campaigns: ({
            "inbox_list": { id: "c1", title: page.fa ? "گزارش‌های تازه" : "New analytics reports", body: page.fa ? "ببینید بازدیدکنندگان از کجا می‌آیند و کدام صفحه‌ها گفتگو می‌سازند." : "See where visitors come from and which pages start conversations.", ctaUrl: "https://vantik.io/reports", ctaLabel: "", imageUrl: page.media("campaign"), dismissible: true },
            "settings": { id: "c2", dismissible: false }
        })
        function campaignCard(placement) { return campaigns[placement] || null; }
        function dismissCard(campaign) {}
    }

    GridLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        columns: 2
        columnSpacing: 28
        rowSpacing: 18

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Avatars"

            RowLayout {
                spacing: 14
                AvatarView { objectName: "aiAvatar"; size: 40; kind: AvatarView.Ai; name: "Assistant" }
                AvatarView { objectName: "operatorAvatar"; size: 40; kind: AvatarView.Operator; presence: "online" }
                AvatarView { objectName: "macAvatar"; size: 40; os: "Mac OS X"; countryCode: "ir"; presence: "away" }
                AvatarView { objectName: "windowsAvatar"; size: 40; os: "Windows 11"; countryCode: "TR"; presence: "resolved" }
                AvatarView { objectName: "linuxAvatar"; size: 40; os: "Ubuntu"; countryCode: "de"; presence: "disconnected" }
                AvatarView { objectName: "androidAvatar"; size: 40; os: "Android 14"; presence: "busy" }
                AvatarView { objectName: "seededAvatar"; size: 40; name: "Sara Karimi" }
                AvatarView { size: 40; name: "SARA KARIMI" }
                AvatarView { objectName: "emailAvatar"; size: 40; name: ""; email: "guest@example.com" }
                AvatarView { objectName: "blankAvatar"; size: 40 }
                AvatarView { objectName: "photoAvatar"; size: 40; name: "Omid"; imageURL: page.media("omid"); presence: "online" }
            }
            RowLayout {
                spacing: 14
                Repeater {
                    model: [18, 24, 28, 32, 44, 48, 49, 64]
                    AvatarView {
                        required property real modelData
                        objectName: "sized" + modelData
                        size: modelData
                        name: "Deniz"
                        countryCode: "TR"
                        presence: "online"
                    }
                }
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Glyphs and workspace marks"

            RowLayout {
                spacing: 14
                Repeater {
                    model: [16, 24, 40, 64]
                    Rectangle {
                        required property real modelData
                        implicitWidth: modelData
                        implicitHeight: modelData
                        radius: modelData / 2
                        color: AppPalette.elevated
                        AvatarGlyphView {
                            anchors.centerIn: parent
                            glyph: AvatarGlyphView.Person
                            side: parent.modelData
                            ink: AppPalette.text3
                        }
                    }
                }
                Repeater {
                    model: [16, 28, 44, 64]
                    WorkspaceMark {
                        required property real modelData
                        size: modelData
                    }
                }
                WorkspaceMark {
                    objectName: "logoMark"
                    size: 44
                    logoURL: page.media("logo")
                }
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Choice fields"

            ChoiceField {
                objectName: "statusField"
                Layout.preferredWidth: 300
                label: page.fa ? "وضعیت" : "Status"
                value: page.statusChoices.find(c => c.id === page.status).title
                leading: page.statusChoices.find(c => c.id === page.status)
                choices: page.statusChoices
                selected: page.status
                onPick: id => page.status = id
            }
            ChoiceField {
                objectName: "assigneeField"
                Layout.preferredWidth: 300
                label: page.fa ? "مسئول" : "Assignee"
                value: "Sara Karimi"
                leading: page.people[1]
                choices: page.people
                selected: "u1"
                searchable: true
            }
            ChoiceField {
                Layout.preferredWidth: 300
                label: page.fa ? "اولویت" : "Priority"
                value: page.fa ? "بدون اولویت" : "None"
                valueColor: AppPalette.text3
                choices: []
                disabled: true
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.rowSpan: 2
            title: "Choice lists"

            RowLayout {
                spacing: 12
                Panel {
                    implicitWidth: people.implicitWidth
                    implicitHeight: people.implicitHeight
                    radius: 10
                    ChoiceList {
                        id: people
                        objectName: "peopleList"
                        title: page.fa ? "واگذاری به" : "Assign to"
                        choices: page.people
                        selected: "u1"
                        searchable: true
                    }
                }
                Panel {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: nothing.implicitWidth
                    implicitHeight: nothing.implicitHeight
                    radius: 10
                    ChoiceList {
                        id: nothing
                        objectName: "emptyList"
                        choices: page.statusChoices
                        searchable: true
                        query: "zzz"
                    }
                }
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Rows and tags"

            ListView {
                id: rows
                objectName: "rows"
                Layout.preferredWidth: 300
                Layout.preferredHeight: contentHeight
                interactive: false
                spacing: 2
                model: ["a", "b", "c"]
                delegate: SelectableRow {
                    required property string modelData
                    width: ListView.view.width
                    selected: modelData === page.selectedRow
                    onClicked: page.selectedRow = modelData
                    contentItem: RowLayout {
                        spacing: 10
                        AvatarView { size: 28; name: "Row " + modelData; presence: "online"; Layout.topMargin: 6; Layout.bottomMargin: 6 }
                        AppText { Layout.fillWidth: true; text: (page.fa ? "ردیف " : "Row ") + modelData; weight: Font.DemiBold }
                        CountBadge { count: modelData === "a" ? 3 : 0; color: AppPalette.brand }
                    }
                }
            }
            FlowLayout {
                objectName: "tags"
                Layout.preferredWidth: 300
                spacing: 6
                Repeater {
                    model: page.fa ? ["فروش", "پشتیبانی", "فوری", "بازگشت وجه", "مشتری ویژه", "سفارش ۱۲۳۴"] : ["sales", "support", "urgent", "refund", "vip customer", "order 1234", "follow up"]
                    Chip {
                        required property string modelData
                        text: modelData
                        foreground: AppPalette.text2
                        background: AppPalette.elevated
                    }
                }
            }
        }

        GallerySection {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            title: "Campaign cards"

            RowLayout {
                spacing: 12
                CampaignCard {
                    objectName: "fullCampaign"
                    Layout.preferredWidth: 340
                    Layout.alignment: Qt.AlignTop
                    placement: "inbox_list"
                    engagement: engagement
                }
                CampaignCard {
                    objectName: "bareCampaign"
                    Layout.preferredWidth: 240
                    Layout.alignment: Qt.AlignTop
                    placement: "settings"
                    engagement: engagement
                }
                CampaignCard {
                    objectName: "noCampaign"
                    placement: "contacts_list"
                    engagement: engagement
                }
            }
        }
    }
}

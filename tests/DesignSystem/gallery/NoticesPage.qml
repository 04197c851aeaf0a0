import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model

// Banners and the small controls.
Item {
    id: page

    readonly property bool fa: AppEnvironment.rightToLeft

    GridLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        columns: 2
        columnSpacing: 28
        rowSpacing: 18

        GallerySection {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            title: "Banners"

            Repeater {
                model: [Severity.Info, Severity.Success, Severity.Warning, Severity.Error]
                Banner {
                    required property int modelData
                    objectName: "banner" + modelData
                    Layout.fillWidth: true
                    severity: modelData
                    title: page.fa ? "اتصال برقرار نیست" : "Notifications are off"
                    message: page.fa ? "پیام‌ها هنگام اتصال دوباره فرستاده می‌شوند." : "Turn them on in the system settings to hear about new messages."
                    actionTitle: page.fa ? "تلاش دوباره" : "Open settings"
                    action: () => {}
                    closeAction: () => {}
                }
            }
            Banner {
                objectName: "longBanner"
                Layout.fillWidth: true
                severity: Severity.Warning
                message: ("A message of many lines that the banner cuts off after the fourth line. ").repeat(14)
                closeAction: () => {}
            }
            RowLayout {
                spacing: 12
                Banner {
                    objectName: "bareBanner"
                    severity: Severity.Error
                }
                Banner {
                    Layout.fillWidth: true
                    severity: Severity.Success
                    message: page.fa ? "ذخیره شد" : "Saved"
                    actionTitle: ""
                    action: () => {}
                }
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Chips and badges"

            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: ["open", "pending", "resolved", "closed", "Open"]
                    Chip {
                        required property string modelData
                        text: modelData
                        foreground: AppPalette.status(modelData).foreground
                        background: AppPalette.status(modelData).background
                    }
                }
                Repeater {
                    model: ["urgent", "high", "low", undefined]
                    Chip {
                        required property var modelData
                        text: modelData === undefined ? "none" : modelData
                        systemImage: "flag"
                        foreground: AppPalette.priority(modelData).foreground
                        background: AppPalette.priority(modelData).background
                    }
                }
                Chip {
                    text: page.fa ? "ضبط شده" : "Recorded"
                    systemImage: "record.circle"
                    foreground: AppPalette.ai
                    background: AppPalette.aiSoft
                }
            }
            RowLayout {
                spacing: 6
                Repeater {
                    model: [0, 1, 7, 42, 999, 1000, 25000]
                    CountBadge {
                        required property int modelData
                        objectName: "badge" + modelData
                        count: modelData
                        color: modelData > 999 ? AppPalette.danger : AppPalette.brand
                    }
                }
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Rows"

            SectionLabel {
                text: page.fa ? "جزئیات گفتگو" : "Conversation details · istanbul"
            }
            InfoRow {
                Layout.fillWidth: true
                label: page.fa ? "کانال" : "Channel"
                value: "WhatsApp"
            }
            InfoRow {
                objectName: "longInfo"
                Layout.fillWidth: true
                Layout.maximumWidth: 420
                label: page.fa ? "شناسه" : "Identifier"
                value: "conversation-7f3c2a9e-1b44-4d8e-9a0f-3e6b1c2d5f7a-with-a-very-long-tail"
                valueColor: AppPalette.brand
            }
            FactRow {
                Layout.fillWidth: true
                systemImage: "envelope"
                text: "sara.karimi@example.com"
                selectable: true
            }
            FactRow {
                Layout.fillWidth: true
                systemImage: "mappin.and.ellipse"
                text: page.fa ? "تهران، ایران — نشانی‌ای که روی دو خط ادامه پیدا می‌کند تا ببینیم نماد کنار خط اول می‌ماند" : "Tehran, Iran — an address that runs on over two lines so that the symbol stays by the first"
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Search"

            SearchField {
                objectName: "emptySearch"
                Layout.preferredWidth: 280
                prompt: page.fa ? "جستجو" : "Search"
            }
            SearchField {
                objectName: "filledSearch"
                Layout.preferredWidth: 280
                prompt: "Search"
                text: page.fa ? "سارا" : "sara"
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Empty states"

            RowLayout {
                spacing: 12
                EmptyState {
                    objectName: "emptyWithMessage"
                    systemImage: "tray"
                    title: page.fa ? "گفتگویی نیست" : "No conversations"
                    message: page.fa ? "وقتی مشتری پیامی بفرستد اینجا دیده می‌شود." : "When a customer writes, the conversation shows up here."
                    tint: AppPalette.brand
                }
                EmptyState {
                    systemImage: "globe"
                    title: page.fa ? "بازدیدکننده‌ای نیست" : "No visitors"
                    tint: AppPalette.success
                }
            }
        }
    }
}

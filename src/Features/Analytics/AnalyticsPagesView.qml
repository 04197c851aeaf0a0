import QtQuick
import Vantik.Model

// The most viewed pages, the entry pages or the exit pages.
AnalyticsBreakdownView {
    objectName: "pagesReport"
    rows: model.pageRows
    section: "pages"
    titleKey: "waPages"
    icon: "doc.text"
    pickerWidth: 320
    dimensions: [{
            "value": "top",
            "key": "waPagesTop"
        }, {
            "value": "entry",
            "key": "waPagesEntry"
        }, {
            "value": "exit",
            "key": "waPagesExit"
        }]
    dimension: model.pagesKind
    unitKey: "waViews"
    totalKey: "waPageviews"
    onPick: value => model.pagesKind = value
}

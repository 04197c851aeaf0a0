import QtQuick
import Vantik.Model

// Visits by channel, by source or by campaign.
AnalyticsBreakdownView {
    objectName: "sourcesReport"
    rows: model.sourceRows
    section: "sources"
    titleKey: "waSources"
    icon: "arrow.triangle.branch"
    pickerWidth: 280
    dimensions: [{
            "value": "channel",
            "key": "waChannel"
        }, {
            "value": "source",
            "key": "waSource"
        }, {
            "value": "campaign",
            "key": "waCampaign"
        }]
    dimension: model.sourceDimension
    unitKey: "waVisitsUnit"
    totalKey: "waTotal"
    onPick: value => model.sourceDimension = value
}

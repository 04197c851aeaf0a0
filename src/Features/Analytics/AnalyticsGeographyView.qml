import QtQuick
import Vantik.Model

// Visits by country, by city or by language.
AnalyticsBreakdownView {
    objectName: "geographyReport"
    rows: model.geoRows
    section: "geography"
    titleKey: "waGeography"
    icon: "globe.europe.africa"
    pickerWidth: 260
    dimensions: [{
            "value": "country",
            "key": "waCountry"
        }, {
            "value": "city",
            "key": "waCity"
        }, {
            "value": "language",
            "key": "waLanguage"
        }]
    dimension: model.geoDimension
    unitKey: "waVisitsUnit"
    totalKey: "waTotal"
    onPick: value => model.geoDimension = value
}

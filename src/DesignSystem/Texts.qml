pragma Singleton
import QtQuick
import Vantik.DesignSystem

// The one way a view reads a string-table text. Bindings that call t() follow a change of the
// interface language, because the call reads AppEnvironment.language inside the binding.
//
//   AppText { text: Texts.t("noResults") }
QtObject {
    function t(key) {
        return AppEnvironment.text(key, AppEnvironment.language)
    }
}

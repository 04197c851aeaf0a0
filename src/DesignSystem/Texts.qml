pragma Singleton
import QtQuick
import Vantik.DesignSystem

// The one way a view reads a string-table text. Bindings that call t() follow a change of the
// interface language, because the call reads AppEnvironment.language inside the binding.
// Placeholders are filled from `args` by name.
//
//   AppText { text: Texts.t("noResults") }
//   AppText { text: Texts.t("updateAvailable", { version: updates.foundVersion }) }
QtObject {
    function t(key, args) {
        return AppEnvironment.text(key, AppEnvironment.language, args === undefined ? {} : args)
    }
}

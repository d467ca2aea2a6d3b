// The toolkit's own texts in Chinese (message box buttons, context menus), whatever the locale.
#pragma once

// Loads Qt's Chinese translations from the system (Debian's qt6-translations-l10n) and, below
// them, our own for the few texts a player can meet that they lack or that are missing with
// them. Call once, after the application object exists.
void InstallChineseTranslations();

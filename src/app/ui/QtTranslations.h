#pragma once
// Qt's own texts (the standard buttons' "Yes"/"No", the line edit's menu) in Chinese, like the rest of
// the program. Reads qtbase_zh_CN.qm from Qt's translations folder.

// True when the translation was found and installed; a missing file leaves the English texts and logs it.
bool InstallQtTranslations();

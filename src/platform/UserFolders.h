#pragma once
// The user's own folders for what the program writes: nothing goes beside the executable, which an
// installed program cannot write to anyway.
//   data       the alarm cache and other files that must survive a restart
//   logs       the rotating warnings/errors log and the debug window's saved lines
//   downloads  the one folder for downloaded program and font files
// Every program of the package (client, velk-cli) shares the client's folders, whatever its own name.
#include <QString>

QString UserDataFolder();
QString UserLogFolder();
// The "DownloadFolder" setting when set, else a VelkClient folder in the user's download folder.
QString UserDownloadFolder();
// Points the download folder elsewhere (tests); empty: back to the default.
void SetUserDownloadFolder(const QString &folder);
// Makes sure the folder exists and the user may write into it.
bool MakeFolderWritable(const QString &folder);

// The file of that name in the data folder. When it does not exist there yet but does in oldFolder
// (by default the program's folder, where earlier versions kept it), it is moved over first; when the
// old file cannot be removed (a read-only program folder) it is copied, and the new file wins from then
// on. Returns the new path either way.
QString AdoptedDataFile(const QString &name, const QString &oldFolder = {});

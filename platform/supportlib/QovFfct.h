// The C face of the maker's support library "QovFfct.so": file dialogs, folder listings, folder
// removal and message dialogs. The preset library loads it by name for each operation and finds
// these exports by name; the types below are what those exports look like.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// What a file dialog answers: the chosen folder and file name, both absolute-path parts owned by
// the library and valid until the next dialog call of the same thread. None: cancelled.
struct QovFileDialogResult {
    const char* folder;
    const char* fileName;
};

// Every entry of a name table holds this many bytes, the terminating zero included.
enum { QOV_NAME_SIZE = 256 };

// "ShowOpenDialogEx" and "ShowSaveDialogEx": extension (".zolbank") and filter
// ("Description (*.zolbank)|*.zolbank||").
typedef const struct QovFileDialogResult* (*QovShowFileDialogFn)(const char* extension, const char* filter);
// "GetNbFiles" and "GetNbDir": the number of files (everything that is not a folder, symbolic
// links included) or of folders in an absolute folder path; -1 on error.
typedef int (*QovCountFn)(const char* folder);
// "GetFileList", "GetDirList" and "GetAllList": fill up to count entries of the table with bare
// names, in byte order; answer the number filled, -1 on error.
typedef int (*QovListFn)(const char* folder, int count, char** table);
// "RemoveDir": removes the folder and everything in it without following symbolic links; the
// second argument is accepted for compatibility and the content is always removed. 0, -1 on error.
typedef int (*QovRemoveDirFn)(const char* folder, int withContent);
// "ShowDialog": type (1 notice, 2 about box), title, message, first button, second button or
// none; answers 1 or 2 for the button chosen, 0 when closed, cancelled or not shown.
typedef int (*QovShowDialogFn)(int type, const char* title, const char* message, const char* firstButton,
                               const char* secondButton);

#ifdef __cplusplus
}
#endif

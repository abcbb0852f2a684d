// The file in which the converter keeps its job list between two starts:
// written after every change of the list, read at start. It belongs to the
// user: %LOCALAPPDATA%\Tarnix\tarnixconv-jobs.txt (the environment variable
// TARNIX_QUEUE_DIR names another folder; the tests point it at a scratch
// folder of their own). The text is JobQueueText's.
//
// A write never leaves a half-written list: the text goes into a new file
// beside it, which then replaces the old one in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A file that cannot be
// read back is set aside under a new name, never deleted, and the list
// starts empty.
#pragma once

#include "jobmodel/JobQueueText.h"

#include <string>
#include <vector>

namespace tarnix {

inline constexpr wchar_t kQueueFolderVariable[] = L"TARNIX_QUEUE_DIR";
inline constexpr wchar_t kQueueFileName[] = L"tarnixconv-jobs.txt";

class TJobQueueFile {
public:
    explicit TJobQueueFile(std::wstring path) : path_(std::move(path)) {}

    // The program's file: in the folder that TARNIX_QUEUE_DIR names, else
    // in the user's local application data; empty when neither is to be had.
    static std::wstring DefaultPath();

    const std::wstring& Path() const { return path_; }

    struct TLoad {
        std::vector<TQueuedJob> Jobs;
        // Empty, or the message for a file that could not be read: what was
        // wrong and where the file went.
        std::wstring Problem;
    };
    // The saved list; an empty one when there is no file yet. A file that
    // cannot be read or is damaged is renamed (".damaged", ".damaged-2", ...)
    // and reported in Problem.
    TLoad Load() const;

    // Writes `text` as the new list. Throws tarnix::Error with the reason
    // when it cannot; the list on disk is then the one before.
    void Save(const std::string& text) const;

private:
    std::wstring SetAside(const std::wstring& reason) const;

    std::wstring path_;
};

} // namespace tarnix

#include "AddSourceFiles.h"

#include "FreeOutputName.h"
#include "NewJob.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/Error.h>

namespace tarnix {

std::vector<TAddFailure> AddSourceFiles(TJobList& jobs, const std::vector<std::wstring>& paths, TRXPluginList& list,
                                        const std::function<bool(const std::wstring&)>& exists)
{
    std::vector<TAddFailure> failures;
    for (const std::wstring& path : paths) {
        TConvertJobItem job;
        try {
            const TRXFilePtr source = list.Open(path, RX_KIND_VIDEO | RX_KIND_AUDIO);
            job = NewJob(path, source->Summary, source->Video, source->Audio, source->SoundTracks);
        } catch (const Error& e) {
            // ERXFileError for a file no plug-in takes; tarnix::Error for a
            // plug-in that faulted while opening it.
            failures.push_back(TAddFailure{path, e.Message()});
            continue;
        }
        job.Output = FreeOutputName(job.Output, [&](const std::wstring& name) {
            return jobs.OutputInUse(name) || (exists && exists(name));
        });
        jobs.Add(std::move(job));
    }
    return failures;
}

} // namespace tarnix

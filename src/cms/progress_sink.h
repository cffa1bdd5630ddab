#pragma once

// What a long back-end operation over many sites (a batch deletion or creation, a
// batch column read) tells its host while it goes on: states and counts, which each
// host words its own way. Calls come on the operation's own thread; a window host
// queues them onto its thread. A stop is asked for through the std::stop_token the
// operation was given: it is checked before each site and after each request, and it
// ends a request in flight.

#include <cstddef>

namespace vesk {

enum class BatchOperation { DeleteArticles, DeleteColumns, CreateColumns, ReadColumns };

struct BatchProgress {
    enum class Step {
        LoggingIn,  // the site's login is under way
        Working,    // one more request was answered (or a column read began)
        SiteDone,   // the site's work has ended; the counts are its final ones
        GivenUp,    // the site stopped answering (kTimeOutsToGiveUp time-outs in a row):
                    // its work ends there, without a refresh; the counts are its final ones
    };
    BatchOperation operation = BatchOperation::DeleteArticles;
    Step step = Step::LoggingIn;
    std::size_t siteIndex = 0;       // in the list of sites the operation was given
    std::size_t sitesContacted = 0;  // sites worked on so far, this one included
    int succeeded = 0;
    int failed = 0;
    int unknown = 0;  // requests cut by a stop: the back end may or may not have acted on them
};

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Before the site at `index` of the list given is worked on.
    virtual void siteStarted(std::size_t index) {}
    virtual void progress(const BatchProgress& progress) {}
};

} // namespace vesk

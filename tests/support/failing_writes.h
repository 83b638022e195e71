// Makes every write of a still fail with a chosen errno while it lives (the stills writer's
// write hook), for the tests of what a failed write reports.
#pragma once

#include "support/still_write_seam.h"

#include <cerrno>
#include <cstddef>

class FailingWrites {
public:
    explicit FailingWrites(int error)
    {
        SetTiffWriteHook([error](int, const void*, size_t) -> long {
            errno = error;
            return -1;
        });
    }
    ~FailingWrites() { SetTiffWriteHook({}); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};

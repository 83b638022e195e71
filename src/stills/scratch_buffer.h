// A block of bytes an encoder keeps from one still to the next on the same thread. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace stills {

// Fresh pages cost a fault each on first touch, and a vector's growth fills them with zeros
// first: the block only ever grows, and its bytes are left as they were.
class ScratchBuffer {
public:
    // At least `size` bytes (their content unspecified), or null when memory runs out.
    uint8_t* Reserve(size_t size)
    {
        if (size > capacity_) {
            std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size]);
            if (!grown)
                return nullptr;
            data_ = std::move(grown);
            capacity_ = size;
        }
        return data_.get();
    }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
};

}  // namespace stills

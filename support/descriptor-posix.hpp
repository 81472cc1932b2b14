// The owner of an open file descriptor, for the Linux layers of the support library and the
// notifier. Closing keeps errno, so that the cause of a failure survives the clean-up of its path.
#pragma once

#include <cerrno>
#include <unistd.h>

namespace checker::platform {

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor() { reset(-1); }
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    // Hands the descriptor on (to a stream, say), which closes it from then on.
    int release() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    void reset(int descriptor) {
        if (descriptor_ >= 0) {
            const int error = errno;
            ::close(descriptor_);
            errno = error;
        }
        descriptor_ = descriptor;
    }

private:
    int descriptor_;
};

} // namespace checker::platform

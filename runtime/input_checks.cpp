#include "runtime/input_checks.hpp"

#include "platform/failure.hpp"

namespace runtime {

bool is_numeric(const platform::variant& value) {
    using kind = platform::variant::kind;
    switch (value.type()) {
    case kind::i16:
    case kind::i32:
    case kind::dbl: return true;
    case kind::text:
        // The platform's conversion of text to a number accepts exactly the
        // plain decimal form.
        try {
            value.to_double();
            return true;
        } catch (const platform::failure&) {
            return false;
        }
    default: return false;
    }
}

}  // namespace runtime

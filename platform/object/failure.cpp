#include "platform/object/failure.hpp"

namespace platform {

failure::failure(std::int32_t number, std::u16string description)
    : std::runtime_error("run-time failure " + std::to_string(number)),
      number_(number),
      description_(std::move(description)) {}

namespace {

std::u16string description_of(failure_number number) {
    switch (number) {
    case invalid_argument_number: return u"Invalid procedure call or argument";
    case overflow_number: return u"Overflow";
    case type_mismatch_number: return u"Type mismatch";
    case object_not_set_number: return u"Object variable or With block variable not set";
    case invalid_null_number: return u"Invalid use of Null";
    case cannot_create_object_number: return u"ActiveX component can't create object";
    case member_not_supported_number: return u"Object doesn't support this property or method";
    case quiet_stop_number: return u"";
    }
    return u"Application-defined or object-defined error";
}

}  // namespace

void fail(failure_number number) { throw failure(number, description_of(number)); }

}  // namespace platform

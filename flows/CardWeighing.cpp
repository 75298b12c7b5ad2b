#include "flows/CardWeighing.h"

namespace flows {

CardWeighing::~CardWeighing() = default;

} // namespace flows

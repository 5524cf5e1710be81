/*
 * Holds a borrowed pointer to the installed services, which must outlive their installation; while
 * it is null, a static plain object answers.
 */
#include "sim/radio/radio_services.hpp"

namespace {
RadioServices gPlainRadioServices;
RadioServices* gRadioServices = nullptr;
}  // namespace

RadioServices& GetRadioServices() { return gRadioServices ? *gRadioServices : gPlainRadioServices; }

RadioServices* SetRadioServices(RadioServices* services) {
  RadioServices* previous = gRadioServices;
  gRadioServices = services;
  return previous;
}

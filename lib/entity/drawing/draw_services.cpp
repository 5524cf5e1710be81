/*
 * Keeps the pointer to the installed drawing services and swaps it; null stands for the base both
 * ways, so a returned value can be passed back.
 */
#include "entity/drawing/draw_services.hpp"

namespace {
ObjectDrawServices gBase;
}  // namespace

namespace object_draw_services_detail {
ObjectDrawServices* gInstalled = &gBase;
}  // namespace object_draw_services_detail

ObjectDrawServices* SetObjectDrawServices(ObjectDrawServices* services) {
  ObjectDrawServices* previous = object_draw_services_detail::gInstalled;
  object_draw_services_detail::gInstalled = services ? services : &gBase;
  return previous == &gBase ? nullptr : previous;
}

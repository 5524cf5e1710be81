#pragma once

// What the time, date, weather and view distance commands need of the world above this
// library: the mission's clock and calendar, the world's weather with its forecast and the
// landscape's rain, and the view distance with the script's override. The world installs its
// own while it exists; the base (installed by default) answers as a program without a world:
// midnight of 1 January 1985, clear weather, the shortest view distance, and every change is
// dropped.
//
// Main thread only.

struct EnvironmentDate {
  int year = 1985;
  int month = 1;  // 1..12
  int day = 1;    // from 1
  int hour = 0;
  int minute = 0;
};

class EnvironmentServices {
public:
  virtual ~EnvironmentServices() = default;
  // The clock's time of day as a fraction of a day, with the part of a skip not applied yet.
  virtual float TimeOfDay() const { return 0.0f; }
  virtual EnvironmentDate Date() const { return {}; }
  virtual void SetDate(const EnvironmentDate& date) {}
  // Moves the clock by hours (negative: back); lights and weather follow once the clock's
  // whole ticks change.
  virtual void SkipTime(float hours) {}
  virtual float Overcast() const { return 0.0f; }
  virtual float OvercastForecast() const { return 0.0f; }
  virtual float Fog() const { return 0.0f; }
  virtual float FogForecast() const { return 0.0f; }
  // Seconds until the weather reaches its forecast (negative once passed).
  virtual float NextWeatherChange() const { return 0.0f; }
  // A negative overcast or fog keeps the current one; time 0 or less applies them at once.
  virtual void SetWeather(float overcast, float fog, float time) {}
  virtual float Rain() const { return 0.0f; }
  virtual void SetRain(float density, float time) {}
  // The effective view distance in metres; the script's override (0 or less removes it).
  virtual float ViewDistance() const { return 200.0f; }
  virtual void SetViewDistance(float distance) {}
};

// Never null; the base until the world installs its own.
EnvironmentServices& GEnvironment();
// Installs services (null puts the base back); the ones replaced.
EnvironmentServices* SetEnvironmentServices(EnvironmentServices* services);

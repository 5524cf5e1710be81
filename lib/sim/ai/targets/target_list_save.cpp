// The saved form of target knowledge: a record with every key it holds, and the group's list of
// them. Values with a default are not written when they hold it; links resolve in the second
// loading pass, once every object and brain exists.
#include "sim/ai/targets/target_normal.hpp"

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/object.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

constexpr float kFullAccuracy = 4.0f;
const Vector3 kZero(0.0f, 0.0f, 0.0f);
const Vector3 kAhead(0.0f, 0.0f, 1.0f);

// A side as its name, 4 (UNKNOWN) when absent; a side outside the enumeration is refused.
LSError SerializeSideDef(ParamArchive& ar, const char* name, int32_t& side) {
  if (ar.IsSaving()) {
    if (side == TSideUnknown) return LSOK;
    int value = side;
    return ar.SerializeSideEnum(name, value, 1);
  }
  if (!ar.HasEntry(name)) {
    side = TSideUnknown;
    return LSOK;
  }
  int value = side;
  if (LSError e = ar.SerializeSideEnum(name, value, 1)) return e;
  if (value < TEast || value > TAmbientLife) return LSStructure;
  side = value;
  return LSOK;
}

}  // namespace

LSError TargetNormal::Serialize(ParamArchive& ar) {
  // The object: saved by its id, linked in the second pass.
  SoftLink<Object> object(object_.GetLink());
  if (LSError e = ar.SerializeObjectLink("idExact", object, 1)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) SetObject(dynamic_cast<Entity*>(object.GetLink()));
  if (LSError e = ar.SerializeBoolDef("isKnown", isKnown, 1, false)) return e;
  if (!isKnown) return LSOK;
  if (LSError e = ar.SerializeAILink("idSensor", idSensor, 1)) return e;
  if (ar.IsSaving() ? idKiller.GetLink() != nullptr : ar.HasEntry("idKiller")) {
    if (LSError e = ar.SerializeObjectLink("idKiller", idKiller, 1)) return e;
  }
  if (LSError e = ar.SerializeIntArray("idSeen", idSeen, 1)) return e;
  if (LSError e = ar.SerializeVector3("position", position, 1)) return e;
  if (LSError e = ar.SerializeVector3Def("dir", dir, 1, kAhead)) return e;
  if (LSError e = ar.SerializeVector3Def("posErrorDirection", posErrorDirection, 1, kZero)) return e;
  if (LSError e = ar.SerializeVector3Def("speed", speed, 1, kZero)) return e;
  if (LSError e = SerializeSideDef(ar, "side", side)) return e;
  if (LSError e = ar.SerializeBoolDef("sideChecked", sideChecked, 1, true)) return e;
  RStringCT typeName;
  if (ar.IsSaving() && type) typeName = type->GetName();
  if (LSError e = ar.SerializeStringDefCStr("type", typeName, 1, "")) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    type.Free();
    if (!typeName.IsEmpty()) {
      Ref<EntityType> t = VehicleTypes().New(typeName.CStr());
      type = dynamic_cast<EntityAIType*>(t.GetRef());
    }
  }
  if (LSError e = ar.SerializeFloatDef("spotability", spotability, 1, kFullAccuracy)) return e;
  if (LSError e = ar.SerializeTime("spotabilityTime", spotabilityTime, 1)) return e;
  if (LSError e = ar.SerializeFloatDef("accuracy", accuracy, 1, kFullAccuracy)) return e;
  if (LSError e = ar.SerializeFloatDef("sideAccuracy", sideAccuracy, 1, kFullAccuracy)) return e;
  if (LSError e = ar.SerializeFloatDef("posAccuracy", posAccuracy, 1, 0.0f)) return e;
  // The error as it was measured; this system keeps only the one above, so it loads unused.
  float posAccuracyReal = posAccuracy;
  if (LSError e = ar.SerializeFloatDef("posAccuracyReal", posAccuracyReal, 1, posAccuracy)) return e;
  if (LSError e = ar.SerializeTimeDef("posAccuracyTime", posAccuracyTime, 1, Time(Time::kMin))) return e;
  if (LSError e = ar.SerializeTimeDef("delay", delay, 1, Time(0))) return e;
  if (LSError e = ar.SerializeTimeDef("delaySensor", delaySensor, 1, Time(0))) return e;
  if (LSError e = ar.SerializeTimeDef("delayVehicle", delayVehicle, 1, Time(0))) return e;
  if (LSError e = ar.SerializeTimeDef("lastSeen", lastSeen, 1, Time(Time::kMin))) return e;
  if (LSError e = ar.SerializeBoolDef("vanished", vanished, 1, false)) return e;
  if (LSError e = ar.SerializeBoolDef("destroyed", destroyed, 1, false)) return e;
  if (ar.IsLoading()) destructionAnnounced = destroyed;
  if (LSError e = ar.SerializeBoolDef("reactedToDestruction", reactedToDestruction, 1, false)) return e;
  if (LSError e = ar.SerializeBoolDef("hasDisclosedUs", hasDisclosedUs, 1, false)) return e;
  if (LSError e = ar.SerializeTimeDef("timeReported", timeReported, 1, Time(Time::kMin))) return e;
  if (LSError e = ar.SerializeVector3Def("posReported", posReported, 1, kZero)) return e;
  return ar.SerializeFloatDef("damagePerMinute", damagePerMinute, 1, 0.0f);
}

LSError TargetList::SerializeClustering(ParamArchive& ar) {
  // "TargetGroup" would hold the clusters; an empty array writes nothing, and none are kept.
  if (LSError e = ar.SerializeTimeDef("ReportTime", clusterReportTime_, 1, Time(Time::kMin))) return e;
  if (LSError e = ar.SerializeTimeDef("GlobalUpdateTime", clusterUpdateTime_, 1, Time(Time::kMin))) return e;
  return ar.SerializeBoolDef("Finished", clusteringFinished_, 1, true);
}

LSError TargetList::Serialize(ParamArchive& ar) {
  if (LSError e = SerializeClustering(ar)) return e;
  RefArray<TargetNormal> all;
  if (ar.IsSaving()) {
    for (const RefArray<TargetNormal>& list : lists_) {
      for (int i = 0; i < list.Size(); i++) all.Add(list[i]);
    }
    return ar.SerializeOwnedArray("targetList", all, 1, [] { return Ref<TargetNormal>(new TargetNormal(nullptr)); });
  }
  if (ar.GetPass() == ParamArchive::PassFirst) {
    if (LSError e = ar.SerializeOwnedArray("targetList", all, 1,
                                           [] { return Ref<TargetNormal>(new TargetNormal(nullptr)); })) {
      return e;
    }
    for (RefArray<TargetNormal>& list : lists_) list.Clear();
    byObject_.clear();
    for (int i = 0; i < all.Size(); i++) {
      if (all[i]) lists_[0].Add(all[i]);
    }
    loaded_ = all;
    return LSOK;
  }
  // The second pass reads each record again in list order: they link their objects, and the
  // lookup follows.
  all = loaded_;
  loaded_.Clear();
  if (LSError e = ar.SerializeOwnedArray("targetList", all, 1,
                                         [] { return Ref<TargetNormal>(new TargetNormal(nullptr)); })) {
    return e;
  }
  byObject_.clear();
  for (const RefArray<TargetNormal>& list : lists_) {
    for (int i = 0; i < list.Size(); i++) {
      if (const Entity* object = list[i]->GetObject()) {
        TargetNormal*& entry = byObject_[object];
        if (!entry) entry = list[i].GetRef();
      }
    }
  }
  return LSOK;
}

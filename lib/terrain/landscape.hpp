#pragma once

// Landscape: the terrain and its object grid. Least form: an in-memory height field (heights on
// the two triangles of each cell, with their gradients, per-vertex ground-layer bytes and a
// surface per cell), environment fields and geography flags (all 0 until set), the sea with its waves, an object grid over the land cells (static objects
// filed once, the registered entities as each cell's moving tail) and the 32-bit object-id
// counter from which the world gives dynamic ids. On these it answers the queries of the object
// code: ground contacts of a body, object collisions and lines of sight. It reads each world's
// configuration (terrain/landscape_world_config.cpp: sea, shore, clouds, sky objects, land
// materials, named locations) and owns the one Weather, stepped once per frame; the sea level
// follows the tide. A new landscape is 32 x 32 land cells of 50 m over as many terrain vertices,
// every height -5 m (under the sea at 0), until a world file is read
// (terrain/landscape_world_file.cpp) or a caller sizes a grid (InitTerrainGrid). The land grid
// (landRange cells of landGrid metres) holds the geography flags, the environment weights
// (cellFlags), the material indices as tree grids and the object cells; the terrain grid
// (terrainRange vertices terrainGrid metres apart) holds the heights and the per-vertex byte
// maps. Walks over the terrain cells never read the object cells by the same indices.
//
// Heights: grid vertex (x, z) lies at (x * cellSize, z * cellSize); a cell's two triangles are
// split by the diagonal from vertex (col + 1, row) to vertex (col, row + 1); beyond the grid the
// nearest edge vertex's height is taken.
//
// Main thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/object_id.hpp"
#include "core/io/lserror.hpp"
#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "render_base/texture.hpp"
#include "terrain/height_field.hpp"
#include "terrain/land_segments.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "terrain/landscape_locations.hpp"
#include "terrain/landscape_world_file.hpp"
#include "terrain/landscape_world_link.hpp"
#include "terrain/object_cell_use.hpp"
#include "terrain/object_list.hpp"
#include "terrain/object_rect_index.hpp"
#include "terrain/tree_grid.hpp"
#include "terrain/weather.hpp"
#include "entity/placement/contact_records.hpp"

class AnimationContext;
class LODShapeWithShadow;
class ObjectPlain;
class TexMaterial;
class Engine;
class Entity;
class ParamArchive;
class ParamEntryPtr;
class QIFStreamB;
class SerializeBinStream;
class QIStream;
class QOStream;
class EntityAI;
struct HitInfo;
class ParamEntry;
class RoadNet;
class SurfaceInfo;
class TerrainCache;
class TerrainSynth;
class World;
class LandSegment;
class LandCache;
struct LandCacheWater;
class LightList;
class Scene;
struct SceneDrawLists;
class SegmentTextureList;
class WaterSegment;
class MapObjectListFull;
class MapObjectListCache;
class MapObjectListRectUsed;
class MapObjectListUsed;
class ObjectListCache;
class PreloadDataState;
struct MovingObjectQuery;
struct PredictedCollision;
struct VisibilityRay;
struct SegmentQuery;
struct SegmentHit;

// Ground clutter (terrain/clutter.hpp).
class Scene;
class GroundClutter;
class GroundClutterCache;
class GroundClutterCacheItem;
class LayerMaskCache;
class LayerMaskCacheItem;
struct ClutterType;

// The state of one segment test over terrain cells: the segment P + t D, the second direction
// that the ground-layer test uses, whether it runs, and the cover transmission it lowers.
struct LandSegmentTest {
  Vector3 start;
  Vector3 direction;
  Vector3 direction2;
  bool groundLayer = false;
  float transmission = 1.0f;
};

class Landscape : public LandscapeSurface, public SerializeClass {
public:
  // Installs itself as the surface the object code places on (the newest landscape wins; while
  // it is installed, its destruction puts the flat default back). Builds its grids at 32 x 32
  // land cells of 50 m, creates the weather (which reads CfgWorlds >> DefaultWorld >> Weather)
  // and reads the world configuration of CfgWorlds >> DefaultWorld. The flag is kept; nothing
  // reads it.
  Landscape(Engine* engine, World* world, bool constructFlag = false);
  ~Landscape() override;
  Landscape(const Landscape&) = delete;
  Landscape& operator=(const Landscape&) = delete;

  // The object-id counter: the next dynamic id is the counter plus one; the world advances the
  // counter by one before it gives that id, so ids are never reused within a landscape's life.
  Engine* GetEngine() const { return engine_; }
  World* GetWorld() const { return world_; }

  int32_t NextObjectId() const { return objectIdCounter_; }
  int32_t AdvanceObjectId() { return ++objectIdCounter_; }
  // Raises the counter to at least `id`: entities loaded with their saved ids must never see
  // their ids handed out again.
  void RaiseObjectIdCounter(int32_t id) { objectIdCounter_ = std::max(objectIdCounter_, id); }

  // The landscape's class of a saved game (terrain/landscape_save.cpp): "lastObjectID", the
  // counter (the last dynamic id handed out); the static objects of the loaded cells that were
  // damaged or destroyed (or have no static id) as the class "Objects" ("items", "Item%d"),
  // each found again by its "oid" when loading and given back its state; then the weather's
  // rain state.
  LSError Serialize(ParamArchive& ar) override;
  // A static object moved during play is saved with its transform as well.
  void MarkStaticObjectMoved(ObjectId id);
  bool WasStaticObjectMoved(ObjectId id) const;

  // A link to the static object with a negative id: the object its cell holds (the cell is
  // loaded for the look, without a use of the caller's), else a link that carries only the id.
  OLinkObject StaticObjectLink(ObjectId id) const;

  // Adds an entity to, or removes it from, the object grid, as a moving object of the cell of
  // its position (held by a soft link, so a destroyed entity drops out). Moving objects are
  // filed again by their current positions before every grid query.
  void RegisterEntity(Entity* entity);
  void UnregisterEntity(Entity* entity);
  int RegisteredEntities() const { return registered_; }

  // The nearest registered or static object within `radius` metres of the position (3-D
  // distance) that the filter accepts; null when none.
  using ObjectFilter = bool (*)(const Object& object);
  Object* NearestObject(const Vector3& position, float radius, ObjectFilter filter) const;

  // ---- The object grid (terrain/landscape_grid.cpp, landscape_objects.cpp): one cell per
  // land cell (landRange x landRange cells of landGrid metres, the cells the world file's
  // object index and static ids name; coarser than the terrain grid when the terrain range
  // exceeds the land range). Each cell
  // holds at most one ObjectListFull (terrain/object_list.hpp): its objects and, as its tail,
  // the registered entities. Cells without objects hold no list.
  //
  // Object streaming is active while the landscape has an object source (the world file's
  // object index): a cell's static objects are then read from the source when the cell is used
  // and unloaded again when nobody uses it. Use counts keep a cell loaded: every handle that
  // loaded it, every locked static object of the cell, and the cache of lists nobody uses.
  //
  // Files a static object in the cell its landscape id names, else in the cell of its position
  // (the landscape holds it).
  void AddObject(Object* object);
  // ---- Creating, moving and removing filed objects (terrain/landscape_object_moves.cpp).
  // Takes a filed object out of the grid: a static one from the cell its id names first (else
  // "ObjId object was moved" is logged), then from the cell of its position, the 3 x 3 cells
  // around it and at last every cell, row by row; an emptied unused list goes. False when no
  // cell held it (it is left alone).
  bool RemoveObject(Object* object);
  // Sets an object's transform and keeps the grid right: a static object keeps its cell (the
  // cell's bounds follow); another filed object moves to the cell of its new position.
  void MoveObject(Object* object, const Matrix4P& transform);
  void MoveObjectPosition(Object* object, const Vector3& position);
  // Files the object in cell (x, z), creating the cell's list; `loading` while a world file is
  // read (the list's per-object updates are skipped).
  void AddObjectToCell(Object* object, int x, int z, bool loading);
  // A run-time landscape object of the model (ids from the counter: number n, id n + 1),
  // turned by `angle` degrees about the vertical axis, its model's bounding centre at the
  // position, filed in the cell of its position.
  Object* CreateObject(const Vector3& position, float angle, LODShape* model);
  // The same with the model of the shape bank (flags 2), for old world files.
  Object* CreateObjectOld(float x, float y, float z, float angle, const char* modelName);
  // The terrain editor's new static object in the cell of the transform's position.
  Object* CreateEditorObject(int id, const RStringCT& modelName, const Matrix4P& transform, bool flag);
  // The editor's move: a run-time object moves as MoveObject; a static object moved inside its
  // id's cell is placed on the surface; one moved into another cell is made again there (same
  // file id, model and flags, a new static id) and the old one deleted.
  void MoveStaticObject(Object* object, const Matrix4P& transform);
  // The object with the id (a static id: its cell first; then every filed object), moved by
  // MoveStaticObject or deleted by DeleteStaticObject; false when none has the id.
  bool MoveObjectById(ObjectId id, const Matrix4P& transform);
  bool DeleteObjectById(ObjectId id);
  // Clears the editor's selection, takes the object out of the scene and removes it.
  void DeleteStaticObject(Object* object);
  // The cell holding a world position: the nearest integer (ties to even) of the position in
  // cells minus 0.5, clamped into the grid.
  void ObjectCellOf(const Vector3& position, int& x, int& z) const;
  // The list of cell (x, z) as it stands (null without one or outside the grid); nothing is
  // loaded. Files the registered entities first.
  const ObjectListFull* GetObjectCell(int x, int z) const;
  // The same list with the registered entities where they were last filed (GetObjectCell,
  // FileMovingObjects): for a run of cell reads during which nothing moves, after one filing,
  // in place of filing every entity again at each cell.
  const ObjectListFull* GetFiledObjectCell(int x, int z) const;
  // Files the registered entities again by their current positions (dropping destroyed ones).
  void FileMovingObjects() const { RefileMovingObjects(); }
  // The cells of the box [min, max] widened by radius plus 25 m, clamped into the grid.
  void GetObjectGridRange(const Vector3& min, const Vector3& max, float radius, int& x0, int& z0, int& x1,
                          int& z1) const;
  // The object cells per side (the land range as last sized by ResetAfterInit) and their size
  // (the land grid).
  int GetObjectGridSize() const { return objectGrid_.Width(); }
  float GetObjectGrid() const { return landGrid_; }
  float GetInvObjectGrid() const { return invLandGrid_; }

  // Streaming: the source of the cells' object records. A world file read with its object index
  // is the source while its stream is open; a source set here replaces it (null goes back to
  // the world file's). Without either streaming is off; the lists keep what they hold.
  void SetObjectSource(LandscapeObjectSource* source);
  LandscapeObjectSource* GetObjectSource() const;
  bool IsObjectStreaming() const { return GetObjectSource() != nullptr; }
  // Loads the cells the world file asks to be loaded at once; a cell holding an object whose
  // type must stay loaded (CellHasKeepLoadedObject) keeps one use that nobody releases. The road
  // records are gathered again with their objects.
  void LoadStartCells();
  // Whether one of the cell's records names a model whose land type must stay loaded for the
  // whole game. Waits (refreshing the progress display and letting the file server work) until
  // the cell's bytes are in memory. Trees, bushes and models without a class are passed over
  // when the shape bank knows their model.
  bool CellHasKeepLoadedObject(int x, int z);
  // Whether the source holds records for cell (x, z) (start below end).
  bool CellHasFileObjects(int x, int z) const;

  // The handle on the list of cell (x, z). Mode 2: a plain handle, nothing loaded (the form for
  // worker jobs; only the main thread loads). Without streaming: the list as it is. With
  // streaming: a loaded list gets one more use; otherwise the cell is loaded (mode 1 waits for
  // nothing: it loads only when the records and models are ready) and the handle holds a use
  // while it lives.
  ObjectListUsed UseObjects(int x, int z, int mode);
  // Reads the objects of a cell from the source; true when the cell's list is valid afterwards
  // (loaded now, already loaded, or outside the grid), false when the cell has no records or,
  // with checkReady, when its bytes or models are not ready.
  bool LoadObjectCell(int x, int z, bool checkReady);
  // Asks for the bytes [start, end) of the source's stream and, once they are there, for the
  // models the records name; true when everything is ready.
  bool PreloadObjectCell(int priority, int x, int z, int64_t start, int64_t end);
  // 1: nothing to load (no streaming, no records, or the list is in use); 0: the frame's loading
  // time is used up or the preload is not ready; 2: loaded and released into the cache.
  int RequestObjectCell(int priority, int x, int z);

  void AddObjectListUse(ObjectListFull* list);
  // One more use of the cell's list while streaming; whether a use was taken (a later unlock
  // ends it).
  bool LockObjectCell(int x, int z);
  void UnlockObjectCell(int x, int z);
  // Ends one use of the cell's object list (a drawing record let its landscape object go).
  void ReleaseObjectListUse(int x, int z) { UnlockObjectCell(x, z); }
  void ReleaseObjectList(int x, int z, ObjectListFull* list);
  void ReleaseStaticCellUse(int x, int z);
  bool IsObjectCellUsed(int x, int z) const;
  void FreeObjectList(int x, int z);
  // The object-list cache (terrain/landscape_caches.hpp): lists nobody uses but the cache.
  // Releases up to `count` of them, oldest first (their static objects are unloaded, empty
  // lists freed); the number released.
  int ReleaseCachedObjectLists(int count);
  int CachedObjectLists() const;
  // The cache's use of a list goes (the cache removed it): with other uses left only the count
  // drops; else the static objects are unloaded and a list left empty is freed.
  void ReleaseCachedObjectList(ObjectListFull* list);

  // ---- List caches, map-object lists and preload state (terrain/landscape_map_lists.cpp,
  // terrain/landscape_preload.cpp, terrain/landscape_map_build.cpp)
  // New object-list and map-object-list caches in place of the old ones; the preload state is
  // reset.
  void CreateObjectCaches();
  // The path planning's caches made again (terrain/landscape_ai_caches.hpp), the two list
  // caches and a new preload state.
  void CreateCaches();
  // Releases both list caches (their records go as the caches release them), destroys the
  // path planning's caches and resets the preload state.
  void ReleaseCaches();
  // The path planning's caches: the old ones go, new ones come from the installed factory (in
  // the order field cache, lock cache, suppression cache).
  void RecreateAICaches();
  IOperCache* GetOperCache() const { return operCache_.get(); }
  // The field cache's periodic maintenance (its old fields go), when there is one; the weather
  // step runs it once the sea level is set.
  void MaintainOperCache();
  ILockCache* GetLockCache() const { return lockCache_.get(); }
  ISuppressCache* GetSuppressCache() const { return suppressCache_.get(); }
  ObjectListCache* GetObjectListCache() const { return objectCache_.GetRef(); }
  MapObjectListCache* GetMapObjectListCache() const { return mapCache_.GetRef(); }
  PreloadDataState* GetPreloadState() const { return preloadState_.GetRef(); }
  // Map streaming is active while the landscape has a map-object index with data.
  bool IsMapStreaming() const;
  // The map-object list of a cell (null without one or outside the grid); nothing is loaded.
  MapObjectListFull* MapObjectsAt(int x, int z) const;
  // Sets a cell's list, destroying the one that was there.
  void SetMapObjects(int x, int z, MapObjectListFull* list);
  // Reads the map objects of a cell from the world file (within the map-loading category of
  // the frame budget): nothing without streaming, for a cell without data or one whose list
  // is in use. A type outside 0..35 ends the cell ("%s: Bad type reached: %d,%d: %d").
  MapObjectListFull* LoadMapObjects(int x, int z);
  // A handle holding a use of the cell's map list, loading and caching it when needed.
  MapObjectListUsed UseMapObjects(int x, int z);
  // Drops a use of the cell's map list; the last deletes its objects, and a list without uses
  // or objects is destroyed.
  void ReleaseMapObjectsUse(int x, int z);
  // Moves the handle to [x0, x1) x [z0, z1) (clamped into the grid): the cells leaving it are
  // released, the cells entering it used (loaded and cached when needed).
  void UseMapObjectsInRect(MapObjectListRectUsed& handle, int x0, int z0, int x1, int z1);
  // Asks for the map cells of the rectangle that are not in `minus` ahead of their use; true.
  bool PreloadMapObjectsInRect(int x0, int z0, int x1, int z1, int mx0, int mz0, int mx1, int mz1);
  // Whether a map cell is ready: its bytes are asked for within the frame's map-loading time
  // and the cell is loaded once they are in memory. False when no time is left or the bytes
  // are not there yet.
  bool PreloadMapObjects(int x, int z);
  // Builds the map objects of every cell from its static objects (worlds without map data):
  // dense trees and rocks become forest (25) and rock (33) squares.
  void BuildMapObjects();
  // One square pass over cell (x, z): the squares made, appended to `list`; the objects that
  // pass `individual` and stand outside the area get their own map objects.
  using MapTypeFilter = bool (*)(int mapType);
  int BuildMapSquares(int x, int z, MapObjectListFull& list, MapTypeFilter counting, MapTypeFilter individual,
                      int kind, int minimum);
  // Whether the textures of the clouds and of the sky, horizon, sun and moon are loaded.
  bool SkyDataReady() const;
  // Loads or asks for everything near the position within the time limit (seconds): cells
  // with their objects, the models of the objects by distance and the sky. True when all of it
  // is resident; the request is then done. `lifetime` limits how long the request is kept
  // (3.4028235e38: the landscape's standing request) from `now` (simulation time, seconds).
  bool PreloadData(const Vector3& position, float radius, float timeLimit, float lifetime, double now);
  // The list pointer of a cell inside the grid (null without one); nothing is loaded.
  ObjectListFull* ObjectListAt(int x, int z) const { return ListSlot(x, z); }
  ObjectListSlot ObjectSlot(int x, int z) { return ObjectListSlot(this, x, z); }

  // ---- Objects along a segment (terrain/object_segment_query.cpp)
  // Appends to `results` the objects (but the filter object) that the segment from `from` to
  // `to` enters, tested in their visual state at `age` (SegmentQuery::TestObject). Half lengths
  // below 50 m scan the cells of the box around the segment widened by radius + 25 m; longer
  // ones walk a band of cells along it.
  void ObjectsAlongSegment(float age, AutoArray<SegmentHit>& results, const Object* filter, const Vector3& from,
                           const Vector3& to, float radius, int filterValue, int filterFlags) const;
  // The same cell walk for a filled query (its segment, midpoint and half length set; the
  // second ignored object, caller filter and level kind as wanted).
  void WalkSegmentQuery(SegmentQuery& query) const;
  // One cell of a segment query: nothing outside the grid or for a cell without objects; a
  // segment missing the cell's static box tests only its non-static objects (none when there
  // are none).
  void ObjectsAlongSegmentInCell(int z, int x, SegmentQuery& query) const;

  // ---- Static objects and their ids
  // The ObjectId of a new static object with file id `fileId` in cell (x, z): the low 11 bits
  // of the file id, stepped by 211 past the indices the cell's static objects hold.
  ObjectId MakeStaticId(int fileId, int x, int z) const;
  // Creates the object of a world-file record (its model from the shape bank with the shape
  // parameter as the bank flags, its class by the model's class), gives it its ObjectId and
  // files it in cell (x, z) (quietly while loading). Null outside the grid or when the cell
  // has no free index (a fatal error).
  Object* CreateStaticObject(int fileId, const RStringCT& modelName, int shapeParam, const Matrix4P& transform,
                             int x, int z, bool loading = true);
  // The static object with this id (its cell gets one more use), else null after the logged
  // search of the four rings around its cell.
  Object* GetObject(ObjectId id);
  // The object with this file id: cell (x, z) first, then growing rings of cells.
  Object* FindObject(int fileId, int x, int z);
  Object* FindObjectNear(int fileId, const Vector3& position);
  ObjectId FindObjectStaticId(int fileId, int x, int z);
  ObjectId FindObjectStaticIdNear(int fileId, const Vector3& position);

  // ---- Whole-grid maintenance
  // Back to the state after loading: static objects (kinds 1 and 2) are reset and stay, every
  // other object leaves the grid; empty unused lists are freed; dynamic ids are cleared.
  void ResetObjects();
  int ObjectResets() const { return objectResets_; }
  // Gives the later holders of a shared dynamic id (object number) fresh ids.
  void CheckObjectIds();
  // Objects of other kinds than 1 and 2 lose their dynamic id; the counter returns to its value
  // after loading.
  void ClearDynamicObjectIds();
  // The script clock jumped; counted until objects that follow the time of day exist.
  void OnTimeSkipped();
  int TimeSkips() const { return timeSkips_; }
  // The positions of the "Mount" locations, highest first.
  AutoArray<Vector3> CollectPeaks() const;
  // Sets the id counter and its value after loading (the world file's last object id).
  void SetLoadedObjectIdCounter(int32_t id) { objectIdCounter_ = lastStaticId_ = id; }

  // ---- Surface, sea and ground layer
  // Terrain height and gradients at (x, z) (the heights of the grid's triangles).
  float SurfaceY(float x, float z, float* dX, float* dZ) const override;
  // The highest walkable surface at or below the position: a roadway face of a filed object
  // (static or registered) or the terrain (RoadSurfaceY in terrain/landscape_roadways.cpp).
  float RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const override;
  // ---- Heights and the sea (terrain/landscape_heights.cpp). Every (x, z), also far off the
  // map, has a height: beyond the grid the synthesised terrain's where the world makes it,
  // else the nearest edge vertex's. No lock, no allocation.
  // The height and, when asked, the slopes of the triangle hit and the ground texture under the
  // point (the layer texture of the cell's lower-left vertex; null for none).
  float SurfaceYWithGradient(float x, float z, float* dX, float* dZ, Texture** texture = nullptr) const;
  // The unit normal of the triangle under (x, z).
  Vector3 SurfaceNormal(float x, float z) const;
  // SurfaceYWithGradient with a bump: SurfaceNoise scaled by bumpScale and the texture surface's
  // roughness (0 without a texture); the height returned leaves the bump out.
  float SurfaceYWithBump(float x, float z, float& dX, float& dZ, Texture*& texture, float bumpScale,
                         float& bump) const;
  // The terrain height, or the highest sea surface where that is higher. Ground at or above
  // 1.75 m is never compared with the sea.
  float SurfaceYAboveSea(float x, float z) const;
  // The terrain height, or the wave surface where the ground lies below it (then the slopes are
  // 0 and the texture is the sea's).
  float SurfaceYAboveWater(float x, float z, float* dX = nullptr, float* dZ = nullptr,
                           Texture** texture = nullptr) const;
  Vector3 PointAboveWater(float x, float offset, float z) const {
    return Vector3(x, SurfaceYAboveWater(x, z) + offset, z);
  }
  // The animated sea surface at (x, z) for the simulation time; the flat sea level when the
  // engine animates no waves (a dedicated server).
  float WaveSurfaceY(float x, float z) const;
  // One vertex's height, by the outside rule beyond the grid.
  float VertexHeight(int row, int col) const { return heights_.Height(col, row); }
  // The height of a vertex whose indices leave the grid: synthesised where the world makes
  // terrain beyond its grid, else the nearest edge vertex's.
  float HeightOutsideGrid(int col, int row) const { return GridHeight(col, row, nullptr); }
  // Stores a vertex height (outside the grid: nothing) and raises the recorded maximum height.
  void SetVertexHeight(int col, int row, float height);
  // Smooth value noise in [-0.5, 0.5] x amplitude on a 1 m lattice that repeats every 64 m.
  static float SurfaceNoise(float x, float z, float amplitude);
  // The grass height at (x, z) in metres from the per-vertex grass map (0 beyond the grid).
  float VertexMapValue(float x, float z) const;
  // The ground texture of vertex (col, row): the second stage of its layer in its land cell's
  // material; beyond the grid stage 3 of the default land material.
  Texture* LayerTextureAtSquare(int col, int row) const;
  // The sea with its tide, the weather's wave height, and the highest the sea surface reaches
  // (waves included only where the engine animates them).
  float SeaLevel() const { return seaLevel_; }
  float WaveHeight() const { return weather_->GetWaves(); }
  float MaxSeaSurfaceY() const { return GetWaterLevel(); }

  // ---- Land segments (terrain/land_segments.cpp): heights on coarser grids, the segment
  // builder's vertex normals and the vertical extent of segments.
  // The heights of (col, row), (col, row + sz), (col + sx, row), (col + sx, row + sz).
  void CornerHeightsAtStep(int col, int row, int sx, int sz, float& h00, float& h01, float& h10,
                           float& h11) const {
    heights_.Corners(col, row, sx, sz, h00, h01, h10, h11);
  }
  // The height on the grid coarsened by 2^level.
  float SurfaceYAtLevel(float x, float z, int level) const { return heights_.SurfaceYAtLevel(x, z, level); }
  float SurfaceYAtWorkingLevel(float x, float z) const {
    return SurfaceYAtLevel(x, z, terrainRangeLog_ - terrainLevelLog_);
  }
  // The vertex as levels 0, 1 and 2 see it (levels below `lowest` repeat its value).
  void VertexLevelHeights(float out[3], int col, int row, int lowest) const;
  // The segment builder's vertex normal: (h(col + 1) - h(col - 1), -grid, h(row + 1) - h(row - 1))
  // made unit. It points down and carries twice the slope: the builder's own normals are made the
  // same way and the two must agree.
  Vector3 VertexNormal(int col, int row) const;
  // Rebuilds the (minimum, maximum) height of every segment.
  void BuildSegmentHeightBounds();
  const SegmentHeightTable& GetSegmentHeights() const { return segmentHeights_; }
  // Chooses the segment layout for the view distance and the terrain materials' tiles (the
  // land cache takes it and its capacities) and, for tiled materials when the layout changed or
  // `force` is set, rebuilds the segments' height bounds from the heights as they are: the world
  // loaders call it once the heights are in. Without an outside material yet, the material of
  // square (0, 0) becomes it. The number of bounds built, else the water capacity.
  int UpdateSegmentSize(bool force);
  // The run of terrain-material tiles down column 0 and its offset (1 and 0 unless the
  // material of square (0, 0) draws terrain layers).
  void MaterialTiles(int& size, int& offset) const;
  // The segment size and z offset in land cells (8 and 0 until set).
  void SetSegmentLayout(int size, int offset);
  int GetSegmentSize() const { return segmentSize_; }
  int GetSegmentOffset() const { return segmentOffset_; }
  // The box of the terrain in a rectangle of land cells; it reaches 2 m below the lowest height.
  void SegmentBoundingBox(const LandCellRect& rect, HeightBox& box) const;
  // max(minimum, horizontal distance from the point to the rectangle of land cells).
  float DistanceToCellRect(const Vector3& point, float minimum, const LandCellRect& rect) const;
  // Builds level `level` of the segment of the rectangle (terrain/land_segment_builder.cpp),
  // creating the segment when none is given. Without merged segment materials a level coarser
  // than one step per landscape square is built at that step.
  Ref<LandSegment> BuildSegment(const LandCellRect& rect, LandSegment* segment, int level) const;
  // The height of level `level` at terrain point (x, z): the grid value on the level's own
  // points, else interpolated over the level's cell with its diagonal split.
  float SegmentLevelHeight(int x, int z, int level) const;
  // The material of a landscape square; outside the landscape the outside material.
  TexMaterial* SquareMaterial(int x, int z) const;
  // Editing: the material index of a landscape square, a land material, and the grass byte of a
  // terrain point (nothing outside the grids).
  void SetSquareMaterial(int x, int z, int index) {
    if (InLandGrid(x, z) && index >= 0 && index <= 0xFFFF) materialIndex_.Set(x, z, static_cast<uint16_t>(index));
  }
  void SetLandMaterialObject(int index, TexMaterial* material);

  // ---- Terrain materials and texture requests (terrain/terrain_materials.cpp)
  // The material of a land cell by its texture id; the default land material outside the grid.
  TexMaterial* GetLandMaterial(int x, int z) const;
  TexMaterial* GetDefaultLandMaterial() const { return defaultLandMaterial_.GetRef(); }
  // Stores a cell's texture id when a material has it, else reports "Bad Texture on (%d,%d) ID
  // %d" and changes nothing.
  void SetLandTextureId(int x, int z, int id);
  // Without a default land material, takes the material of cell (0, 0).
  void InitDefaultLandMaterial();
  // Requests each listed texture once, for the nearest square of the rectangle that uses it
  // (distance to the square's centre less half its diagonal, at least minDistance), at its
  // density times the detail factor.
  void RequestSegmentTextures(const SegmentTextureList& list, const LandCellRect& rect, const Vector3& camera,
                              float minDistance, float detailFactor) const;
  // The terrain pass's requests for level `level` at distance x: a level of one section, or a
  // segment beyond about 2.33 of its diagonals, asks for the whole shape's textures; else per
  // square, and the second pass's list too below the detail view distance.
  void RequestTerrainTextures(const LandSegment& segment, float x, const Vector3& camera, int level,
                              float detailFactor, float detailViewDistance) const;
  // The second pass's requests: a second pass of one section asks at max(x, nearDistance).
  void RequestSecondPassTextures(const LandSegment& segment, float x, const Vector3& camera, int level,
                                 float detailFactor, float nearDistance) const;
  // log2(distance) + texture level base - 1 + the landscape's and the global texture bias.
  float TerrainTextureMipLevel(float distance) const;
  float TerrainTextureLevelBase() const { return static_cast<float>(textureLevelBase_ - 1); }
  float TerrainTextureBias() const;
  void SetTextureLevelBase(int base) { textureLevelBase_ = base; }
  void SetTextureBias(float bias) { textureBias_ = bias; }
  void SetGrassMap(int x, int z, uint8_t value);

  // ---- Terrain beyond the grid (terrain/landscape_terrain_synth.cpp): the synthesiser exists
  // while the world's OutsideTerrain class enables it and heights are loaded; the terrain cache
  // holds its heights over the area drawn this frame.
  TerrainSynth* GetTerrainSynth() const { return terrainSynth_.get(); }
  TerrainCache* GetTerrainCache() const { return terrainCache_.GetRef(); }
  // Creates the synthesiser over the current heights when terrain synthesis is on, else
  // deletes it; the terrain cache is dropped either way.
  void RecreateTerrainSynth();
  // Deletes the synthesiser and the terrain cache (before the heights are replaced).
  void DeleteTerrainSynth();
  // Makes the terrain cache cover the area of land cells [x0, x1) x [z0, z1) about to be
  // drawn; none without a synthesiser or when the area lies inside the grid.
  Ref<TerrainCache> UpdateTerrainCache(const LandCellRect& area);
  // Once a frame, before the frame's segments are built: the terrain cache for the land
  // squares the scene can see up to its fog end (terrain/landscape_draw.cpp).
  void UpdateFrameTerrainCache(const Scene& scene);
  // The height at terrain grid point (x, z): with a synthesiser the cache's tile when it holds
  // the point, else the synthesiser's; without one the grid with x and z clamped to it.
  float GridHeight(int x, int z, const TerrainCache* cache) const;
  // The heights of the four corners of terrain cell (col, row): a at (col, row), b at
  // (col, row + 1), c at (col + 1, row), d at (col + 1, row + 1).
  // Inline: line-of-sight walks read them for every cell.
  void GetCellCorners(int col, int row, float& a, float& b, float& c, float& d) const {
    CornerHeightsAtStep(col, row, 1, 1, a, b, c, d);
  }
  // The ground layer of vertex (x, z): its byte * 0.01; 0 outside the grid.
  float GetGroundLayer(int x, int z) const;
  void SetGroundLayer(int x, int z, uint8_t value);
  // The surface of a terrain cell (null until set), and the surface under a point: the cell's
  // when set, else that of the ground texture there (the texture SurfaceYWithGradient reports).
  void SetCellSurface(int x, int z, SurfaceInfo* surface);
  SurfaceInfo* GetSurface(float x, float z) const;
  // The sea: its level (metres; far below every terrain until set), the waves on it (amplitude
  // in metres, wave length in metres) and the surface water contacts report.
  void SetSeaLevel(float level) { seaLevel_ = level; }
  float GetSeaLevel() const { return seaLevel_; }
  void SetWaves(float amplitude, float length) {
    waveAmplitude_ = amplitude;
    waveLength_ = length > 0.0f ? length : 1.0f;
  }
  // The height of the sea's surface at (x, z), waves included.
  float GetWaveHeight(float x, float z) const;
  SurfaceInfo* GetSeaSurface() const { return seaSurface_.GetRef(); }
  // Whether a surface counts as water (the sea's own surface, or one marked as water).
  bool IsWaterSurface(const SurfaceInfo* surface) const;
  void MarkWaterSurface(SurfaceInfo* surface);
  // The bilinear share of the forest flag (geography bit 3, value 8) of the cells around a point.
  float GeographyShare(const Vector3& point) const;

  // ---- Queries of the object code (terrain/landscape_contacts.cpp, landscape_visibility.cpp)
  // The contacts of a body's contact level in the given visual state with the terrain, the sea
  // and the roadways of nearby objects (see LandscapeSurface).
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object* entity, const ObjectVisualState& state,
                    float heightOffset, float stepHeight, int levelHint, bool useLandContact) const override;
  // The contacts of an object's geometry in the given visual state with the objects filed in
  // the grid cells it sweeps (see LandscapeSurface).
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override;
  // The object's roadway at a world point (see LandscapeSurface).
  float ObjectRoadwayOver(Object* object, const Vector3& point) const override;
  // The terrain or sea along the direction within the length (see LandscapeSurface).
  float GroundOrSeaDistance(const Vector3& origin, const Vector3& direction, float length) const override;
  // The objects of the cells the widened segment crosses (see LandscapeSurface).
  void ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3& from, const Vector3& to, float radius,
                           const Object* ignore) const override;
  void ClipFreeBox(Vector3& boxMin, Vector3& boxMax, const Matrix4P& frame, const Object* ignore,
                   float margin) const override {
    ClipBoxInFrame(boxMin, boxMax, ignore, nullptr, frame, false, margin);
  }
  // The road network's answers (see LandscapeSurface; terrain/landscape_segment_roads.cpp):
  // none before a road network is read.
  int RoadStateAt(const Vector3& position, float tolerance) const override;
  bool FindRoadPointNear(Vector3& point, const Vector3& target, const Vector3& front, float leastAhead, float width,
                         float length, bool onFoot) const override;
  float LandGrid() const override { return landGrid_; }
  // One step of ObjectCollision: the contacts of the object with another one.
  void CollideWithObject(Object* object, const ObjectVisualState& state, Object* other,
                         const ObjectVisualState& otherState, bool ignoreStatic,
                         AutoArray<CollisionContact>& contacts) const;
  // How much of a line of sight from `from` to `to` is clear, 0..1, for an eye height c: the
  // terrain (against the line lowered by c), the objects of the cells along it (but the two
  // ignored; CellObjectsVisibility in the mode) and, with mode 1 and includeSmoke, the world's
  // smoke clouds.
  float Visibility(const Vector3& from, const Vector3& to, float eyeHeight, const Object* ignore1,
                   const Object* ignore2, int mode, bool includeSmoke) const;
  // The terrain alone along the line, 0..1 (1: the terrain does not block it); reads only the
  // heights, so a job may ask while the main thread leaves the terrain grid alone.
  float Visible(const Vector3& from, const Vector3& to) const;
  // The terrain part of Visibility: the line lowered by the eye height, walked cell by cell,
  // with the ground layer's cover when asked.
  float TerrainLineFactor(const Vector3& from, const Vector3& to, float eyeHeight, bool groundLayer) const;
  // The segment from P + t0 D to P + t1 D against the two triangles of cell (col, row) with
  // corner heights a, b, c, d (see GetCellCorners): the largest (surface - y) / t at the ends and
  // at the diagonal crossing; with length, the length of the segment's part below the surface.
  float SegmentCellTest(const Vector3& start, float a, float b, float c, float d, int col, int row, float t0,
                        float t1, const Vector3& direction, float* length) const;
  // SegmentCellTest with the cell's own corners; with the ground layer asked, the same segment
  // along the second direction against the corners raised by 2 x the layer lowers the test's
  // transmission by e^(-0.25 L) for the length L below.
  float SegmentCellOcclusion(LandSegmentTest& test, float t0, float t1, int col, int row) const;
  // The program-wide value that bounds the terrain walk of a line of sight: at most
  // round(15 x value / cell size) cells. 200 until set.
  void SetSightWalkValue(float value) { sightWalkValue_ = value; }
  float GetSightWalkValue() const { return sightWalkValue_; }
  // The world's side of line-of-sight queries (null restores the default).
  void SetWorldLink(const LandscapeWorldLink* link);
  const LandscapeWorldLink& GetWorldLink() const { return *worldLink_; }

  // ---- Rays and lines of sight on the terrain (terrain/landscape_rays.cpp). Distances along a
  // ray are in units of the direction's length; a length of 3.4028235e38 or more searches the
  // terrain view distance (the sight walk value).
  // The heights of (col, row), (col, row + 1), (col + 1, row), (col + 1, row + 1).
  void CellCornerHeights(int col, int row, float& h00, float& h01, float& h10, float& h11) const;
  // The grass map (metres) at the corners of a block, in the order above; 0 outside the grid.
  void BlockCornerMapValues(int col, int row, int width, int height, float out[4]) const;
  float WaveSurfaceYAt(const Vector3& point) const { return WaveSurfaceY(point.x, point.z); }
  // The first point where the ray goes below the terrain (the near limit is not used). A miss
  // gives the end point (1.1 x the search length on) and 1.1 x the search length in metres.
  float IntersectWithGround(Vector3* hit, const Vector3& start, const Vector3& direction, float nearLimit,
                            float length) const;
  // The nearer of the terrain and the sea (flag set for the sea or a start under it).
  float IntersectWithGroundOrSea(Vector3* hit, bool* sea, const Vector3& start, const Vector3& direction,
                                 float nearLimit, float length) const;
  Vector3 IntersectWithGroundOrSeaPoint(const Vector3& start, const Vector3& direction, float nearLimit,
                                        float length) const;
  // The distance along the direction (in units of its length) to the first terrain hit between
  // `minimum` and `maximum` (the sea is not looked at); 3.4028235e38 when there is none, the hit
  // point going to `hit` only for a hit. A maximum of 3.4028235e38 searches the terrain view
  // distance.
  float IntersectRay(Vector3* hit, const Vector3& start, const Vector3& direction, float minimum,
                     float maximum) const;
  // Whether the segment from entry to exit meets the triangles of terrain cell (col, row), and
  // where (fraction along the segment).
  bool RayHitsCellTriangles(const Vector3& entry, float h00, float h10, const Vector3& exit, int col, int row,
                            float& fraction, float h01, float h11) const;
  // 1 when the line passes above the terrain lowered by 3 m (raised by 15 m over covered cells
  // and by the vegetation class), sampled twice per terrain cell; 0 when it is blocked.
  float IsLineAboveTerrain(const Vector3& from, const Vector3& to) const;
  // The largest (terrain - curve) along y = start.y + d.y r + b |d.xz| r^2 for r in
  // [0, length] (b the inside bend over the grid, the outside bend beyond), never below -10.
  float TerrainClearanceAlongCurve(const Vector3& start, const Vector3& direction, float length, float insideBend,
                                   float outsideBend) const;
  // The same for one cell and one straight chord between parameters t0 and t1 (where the
  // largest value lies goes to `at`); -10 when the chord stays 10 m above the cell's corners.
  float TerrainClearanceInCell(int col, int row, float t0, float t1, const Vector3& start,
                               const Vector3& direction, float* at) const;

  // ---- Roadway surfaces of objects (terrain/landscape_roadways.cpp). The cells within 25 m of
  // the point that hold roadway objects are searched (registered entities always); the mode is
  // UseObjects' (2 from drawing jobs: nothing is loaded, refiled or built).
  // The running best of a roadway search: height and hit point in the searched space, the face
  // gradient (in the axes of `rotation` when `rotateBy` is set, else world axes), the section's
  // texture and surface and the object stood on.
  struct RoadwayBest {
    float height = -1e10f;
    Vector3 point;
    float dX = 0.0f, dZ = 0.0f;
    Texture* texture = nullptr;
    SurfaceInfo* surface = nullptr;
    Object* standOn = nullptr;
    const Object* rotateBy = nullptr;
    Matrix3 rotation;
    // The gradient in world axes.
    void WorldGradient(float& gx, float& gz) const;
  };
  // The highest walkable surface at or below the position (terrain or roadway), with its world
  // gradient, texture, surface and the object stood on (null for the terrain).
  float RoadSurfaceY(const Vector3& position, float* dX, float* dZ, Texture** texture, int mode, Object** standOn,
                     const Object* ignore, SurfaceInfo** surface = nullptr) const;
  // The highest roadway or terrain surface at (x, z) whatever its height (a roadway's gradient
  // in its object's axes).
  float HighestRoadSurfaceY(float x, float z, float* dX = nullptr, float* dZ = nullptr, Texture** texture = nullptr,
                            int mode = 0, const Object* ignore = nullptr) const;
  // The two above raised to the wave surface over water (gradient 0, the sea's texture).
  float RoadSurfaceYAboveWater(const Vector3& position, float* dX = nullptr, float* dZ = nullptr,
                               Texture** texture = nullptr, int mode = 0, const Object* ignore = nullptr) const;
  float RoadSurfaceYAboveWaterXZ(float x, float z, float* dX = nullptr, float* dZ = nullptr,
                                 Texture** texture = nullptr, int mode = 0, const Object* ignore = nullptr) const;
  // The sea's wave surface or a higher water-textured roadway face at the position.
  float WaterSurfaceY(const Vector3& position) const;
  // The surface of the first roadway face under the position (at most 1.5 m above it) among
  // the objects, in their order; null for none. Main thread (builds face trees).
  SurfaceInfo* RoadwaySurfaceAt(const AutoArray<Object*>& objects, const Vector3& position) const;
  // Appends the roadway objects of the 3 x 3 cells around cell (cx, cz).
  void CollectRoadwayObjects(int cx, int cz, AutoArray<Object*>& out) const;
  // The height of the entity's highest walkable face (its roadway level and the decks of its
  // type's proxies) over the point, between the point and the upper point (both in the
  // entity's model space), relative to the point in world height; -100 without one (the
  // outputs then stay). A level lying on the terrain gives the terrain's rise over the point.
  float EntityRoadwayHeight(Object* entity, const Vector3& point, const Vector3& upper, float* dX, float* dZ,
                            SurfaceInfo** surface) const;
  // Updates the best with the object's roadway faces and its proxies' at the position (in the
  // space the transform maps the object's model into), given the terrain there; `depth` counts
  // the proxy levels above the object (nesting is searched to a fixed depth).
  void TestObjectRoadway(Object* object, const Matrix4P& transform, const Vector3& position, float terrainY,
                         float terrainDX, float terrainDZ, RoadwayBest& best, int depth = 0) const;

  // ---- Object queries over the grid (terrain/landscape_object_queries.cpp; the records in
  // terrain/object_queries.hpp). Main thread.
  // The smallest fraction (1 without a hit) of the query's offset the object can move from its
  // frame before its geometry touches another object's, and where the object then stands.
  float FindFirstObjectCollision(Vector3& contact, const MovingObjectQuery& query) const;
  // Shrinks the box (in the query object's frame) to the space the geometry of the objects
  // around leaves free: objects of the primary kinds and, unless excluded, vehicles.
  void ClipBoxByObjects(Vector3& boxMin, Vector3& boxMax, const Object* ignore, const Object& query,
                        bool excludeVehicles, float forwardThreshold) const {
    ClipBoxInFrame(boxMin, boxMax, ignore, &query, query.Transform(), excludeVehicles, forwardThreshold);
  }
  // The same in any frame (the query object, when given, is never an obstacle).
  void ClipBoxInFrame(Vector3& boxMin, Vector3& boxMax, const Object* ignore, const Object* query,
                      const Matrix4P& frame, bool excludeVehicles, float forwardThreshold) const;
  // Appends the vehicles that would come closer than their allowance within the time.
  void PredictVehicleCollisions(AutoArray<PredictedCollision>& out, const Object& vehicle, float time, float margin,
                                float minDistance) const;
  // The same query for the aircraft's traffic avoidance and taxiing, asked by many aircraft in
  // one step: the moving entities are filed again only when the world's time has changed since
  // the last filing of this query, and the cells one beyond the search range are read too, so
  // that an entity moved within the step (by less than a cell) is still met.
  void FindCloseApproaches(AutoArray<PredictedCollision>& out, const Object& vehicle, float span, float margin,
                           float reach) const;
  // The share of a line of sight the objects of cell (x, z) let through: mode 0 bullets by the
  // surfaces' penetrability, 1 and 2 sight by the log transparency (2 through the collision
  // geometry), 3 by the view density.
  float CellObjectsVisibility(int x, int z, const VisibilityRay& ray, int mode) const;
  // The objects within 25 m (but the ignored one) whose level of the kind contains the point.
  void CollectObjectsContainingPoint(AutoArray<OLinkObject>& out, const Object* ignore, const Vector3& point,
                                     int levelKind) const;
  // An object's log transparency per metre of its view geometry.
  static float LogTransparency(const Object& object);

  // ---- The terrain grid: `size` x `size` cells of `cellSize` metres, cell (0, 0) at the origin.
  // Each cell holds a height (at its corner (x, z) * cellSize), an 8-bit environment field (four
  // 2-bit levels: sea in bits 0-1, trees 2-3, meadow 4-5, houses 6-7) and 16-bit geography
  // flags (8 marks forest). The grid is made flat at 0, every field 0 (a size that is not a
  // power of two from 1 to 1024 is reported and changes nothing).
  void InitTerrainGrid(int size, float cellSize);
  int GetTerrainGridSize() const { return heights_.Size(); }
  float GetTerrainGrid() const { return heights_.GridSize(); }
  float GetInvTerrainGrid() const { return heights_.InverseGridSize(); }
  void SetHeight(int x, int z, float height) { SetVertexHeight(x, z, height); }
  void SetEnvironment(int x, int z, uint8_t field);
  void SetGeography(int x, int z, uint16_t flags);
  // The cell's environment field; outside the grid the nearest edge cell's, keeping only the sea
  // and meadow levels.
  uint8_t GetEnvironment(int x, int z) const;
  // The cell's geography flags; outside the grid the nearest cell's, keeping only bits 0x63.
  uint16_t GetGeography(int x, int z) const;

  // Terrain height at (x, z) on the grid's triangles. Every simulated thing asks this every
  // step, so a cell inside the grid is read right here (inline into the caller's loop); a cell
  // reaching past the edge takes SurfaceYOutside: the synthesised terrain where the world makes
  // it (what is drawn there), else the nearest edge vertices' heights.
  float SurfaceY(float x, float z) const {
    const float inverse = heights_.InverseGridSize();
    float u, w, h00, h01, h10, h11;
    if (heights_.InsideCell(x * inverse, z * inverse, u, w, h00, h01, h10, h11)) [[likely]] {
      return terrain_cells::TriangleY(h00, h10, h01, h11, u, w);
    }
    return SurfaceYOutside(x, z);
  }
  // The terrain's vertex heights, as the model code's terrain conforming reads them.
  const HeightField& Heights() const { return heights_; }

  // Reloads the cell grid around a position after a long jump of the camera; counted here.
  void RefreshAround(const Vector3& position) { refreshCount_++; }
  int RefreshCount() const { return refreshCount_; }

  // ---- The weather (terrain/weather.hpp); the landscape forwards to its one Weather.
  Weather& GetWeather() const { return *weather_; }
  // The smooth wind (m/s), the same everywhere.
  Vector3 GetWind(const Vector3& position) const { return weather_->GetWind(); }
  Vector3 GetWindSlow() const { return weather_->GetWindSlow(); }
  // Forces the wind (the random walk and the overcast's share stop); the smooth wind follows it.
  void SetWind(const Vector3& wind, bool forced = true) { weather_->SetWind(wind, forced); }
  virtual float GetRainDensity() const { return weather_->GetRainDensity(); }
  void SetRain(float density, float time) { weather_->SetRain(density, time); }
  float GetCloudDiffuse() const { return weather_->GetCloudDiffuse(); }
  float GetWaves() const { return weather_->GetWaves(); }
  float GetCloudPosition() const { return weather_->GetCloudPosition(); }
  float GetCloudBright() const { return weather_->GetCloudBright(); }
  float GetCloudHeight() const { return weather_->GetCloudHeight(); }
  float GetCloudSize() const { return weather_->GetCloudSize(); }
  float GetCloudThrough() const { return weather_->GetCloudThrough(); }
  WeatherTemperature GetTemperature(float dayOffset) const { return weather_->GetTemperature(dayOffset); }
  void ResetWeatherState() { weather_->ResetWeatherState(); }
  // Once per frame: the engine takes the rain density, the weather steps, the tide follows the
  // sun and the moon and the sea level follows the tide (with a slow oscillation of 0.25 m while
  // the engine cannot draw water); then the path planning's field cache is maintained.
  void SimulateWeather(float deltaT);
  // The sea level and the height of the water surface the queries use (waves above the sea
  // while the engine draws water).
  float GetTide() const { return tide_; }
  float GetWaterLevel() const;
  float GetWaveFrequency() const { return waveFrequency_; }
  // The sky textures of the overcast (the two neighbouring table rows and the blend between
  // them) put on the sky, horizon, sea and shore materials.
  void ApplySkyTextures(const OvercastEntry& lower, const OvercastEntry& upper, float f);

  // ---- The world configuration (terrain/landscape_world_config.cpp)
  // Reads a world's class of CfgWorlds: weather, sea and shore, clouds, clutter distances, sky
  // objects, land material 0, the water surface, the named locations and the square minimums.
  void LoadWorldConfig(const ParamEntry* worldClass);
  // The sky objects of the world class alone.
  void LoadSkyObjects(const ParamEntry& worldClass);
  // Land material `index` of the world file: ".kvmat" materials from the material bank.
  void SetLandMaterial(int index, const char* name);
  void ReloadLandMaterial(int index, const char* name);
  // The material of the terrain outside the map (null without an OutsideTerrain class).
  Ref<TexMaterial> BuildOutsideMaterial(const ParamEntry& worldClass, TexMaterial* cellMaterial);
  const AutoArray<Ref<TexMaterial>>& GetLandMaterials() const { return materials_; }
  TexMaterial* GetSeaMaterial() const { return seaMaterial_.GetRef(); }
  TexMaterial* GetShoreMaterial() const { return shoreMaterial_.GetRef(); }
  TexMaterial* GetShoreFoamMaterial() const { return shoreFoamMaterial_.GetRef(); }
  TexMaterial* GetShoreWetMaterial() const { return shoreWetMaterial_.GetRef(); }
  TexMaterial* GetSkyMaterial() const { return skyMaterial_.GetRef(); }
  TexMaterial* GetHorizonMaterial() const { return horizonMaterial_.GetRef(); }
  TexMaterial* GetOutsideMaterial() const { return outsideMaterial_.GetRef(); }
  void SetOutsideMaterial(TexMaterial* material);
  bool TerrainSynthEnabled() const { return terrainSynthEnabled_; }
  Texture* GetSeaTexture() const { return seaTexture_.GetRef(); }
  Texture* GetMidDetailTexture() const { return midDetailTexture_.GetRef(); }
  Texture* GetRainTexture() const { return rainTexture_.GetRef(); }
  Texture* GetNoiseTexture() const { return noiseTexture_.GetRef(); }
  // The sky objects: 0 sky, 1 horizon, 2 sun (with halo), 3 sun disc, 4 moon (with halo),
  // 5 rainbow, 6 stars, 7 point; null when the world has none.
  enum SkyObjectKind { kSky, kHorizon, kSun, kSunDisc, kMoon, kRainbow, kStars, kPoint, kSkyObjectKinds };
  ObjectPlain* GetSkyObject(SkyObjectKind kind) const { return skyObjects_[kind].GetRef(); }
  ObjectPlain* GetCloud(int i) const { return i >= 0 && i < 4 ? clouds_[i].GetRef() : nullptr; }
  // The cloud instances per cloud model (filled by the cloud placement) and the nearest one.
  // One cloud drawn: its transform (placed at a fifth of its distance and size), its colour
  // (alpha the cloud density), its light value (always 1: no shadow falls on a cloud) and its
  // model's object.
  struct CloudInstance {
    Matrix4P transform;
    Color colour;
    float light = 1.0f;
    Object* object = nullptr;
    // The layer whose drift moves it.
    int layer = 0;
  };
  struct CloudInstances {
    AutoArray<CloudInstance> instances;
    float nearest = 3.4028235e38f;
  };
  const CloudInstances& GetCloudLayout(int i) const { return cloudLayout_[i & 3]; }
  // Replaces a sky object or a cloud type's object (null removes it).
  void SetSkyObject(SkyObjectKind kind, ObjectPlain* object);
  void SetCloud(int i, ObjectPlain* object);
  // The weather's values the sky and the clouds read this frame: cloud drift phase, altitude
  // and size factors, density (alpha), brightness, sky clarity and rainbow strength.
  struct SkyWeather {
    float cloudPhase = 0.0f;
    float cloudAltitude = 0.0f;
    float cloudSize = 0.0f;
    float cloudDensity = 0.0f;
    float cloudBrightness = 0.0f;
    float skyClarity = 0.0f;
    float rainbowStrength = 0.0f;
  };
  // Through the virtual form so that a landscape standing in for another sees every read.
  virtual SkyWeather GetSkyWeather() const;
  float GetClutterGrid() const { return clutterGrid_; }
  // Whether the terrain's last pass draws the ground clutter once more (the clutter
  // configuration turns it off).
  void SetClutterExtraPass(bool extra) { clutterExtraPass_ = extra; }
  bool GetClutterExtraPass() const { return clutterExtraPass_; }
  float GetClutterDist() const { return clutterDist_; }
  float GetNoDetailDist() const { return noDetailDist_; }
  float GetFullDetailDist() const { return fullDetailDist_; }
  int GetMinTreesInForestSquare() const { return minTreesInForestSquare_; }
  int GetMinRocksInRockSquare() const { return minRocksInRockSquare_; }
  // The named locations of the world; the world installs its own index (null: the default
  // one, which keeps the records).
  void SetLocationIndex(LandscapeLocationIndex* index);
  LandscapeLocationIndex& GetLocationIndex() const { return *locations_; }
  const LandscapeLocationRecords& GetDefaultLocations() const { return defaultLocations_; }
  int GetWorldFileValue() const { return worldFileValue_; }
  bool GetWorldFileFlag() const { return worldFileFlag_; }
  bool GetObjectListFlag() const { return objectListFlag_; }
  int GetLastStaticId() const { return lastStaticId_; }
  int GetLastObjectId() const { return objectIdCounter_; }
  int GetRandomSeed() const { return randomSeed_; }
  bool GetConstructFlag() const { return constructFlag_; }

  // ---- Grid dimensions: the land grid (object cells) and the terrain grid (height vertices).
  int GetLandRange() const { return landRange_; }
  int GetLandRangeLog() const { return landRangeLog_; }
  float GetLandGrid() const { return landGrid_; }
  int GetTerrainRange() const { return terrainRange_; }
  int GetTerrainRangeLog() const { return terrainRangeLog_; }
  float GetTerrainVertexSpacing() const { return terrainGrid_; }
  float GetTerrainLodBias() const { return terrainLodBias_; }
  // Sets the dimensions (square powers of two, the land range at most 1024 (the static ids'
  // cell fields) and the terrain range at most 4096 and not below it; wrong ones are fatal
  // errors and change nothing) and the cell size; sizes the land-cell grids and drops the road
  // network and the object indices.
  bool Init(int landX, int landZ, int terrainX, int terrainZ, float landCellSize);
  void SetGridSize(float landCellSize);

  // The environment value of a type (0 sea, 1 trees, 2 meadow, 3 houses) at (x, z): each cell's
  // level / 3, blended bilinearly over the four cells around the point (the point taken in
  // cells, offset by half a cell, so a cell's centre reads that cell alone). Another type
  // reports "Bad EnvType" and reads 0.
  virtual float GetEnvironmentValue(float x, float z, int type) const;
  // The forest share at (x, z): the forest flag of the four cells around the point, blended as
  // the environment values.
  virtual float GetForestValue(float x, float z) const;

  // ---- Drawing of a frame (terrain/landscape_draw.cpp, terrain/land_draw_task.cpp). The scene
  // and its pass lists are handed through as they are; what the drawing asks of them goes
  // through the installed LandscapeSceneServices. Main thread; the land drawing tasks run on the
  // drawing worker pool while the main thread waits for them.
  class LandDrawTask;
  // The frame's terrain: the depth range, the visible and water rectangles, the capacities
  // raised so that no segment in view is evicted, then the passes. Nothing when the engine
  // cannot render and nothing was recorded. The drawn frames are counted.
  virtual void DrawTerrain(SceneDrawLists& lists, const LandCellRect& shadowArea, Scene& scene, float crossFadeStep, int mode);

  // ---- Sea and sky (terrain/landscape_sea_sky.cpp: the passes; water_segment.cpp: water
  // segments, meshes and jobs; sky_clouds.cpp: sky objects and clouds). Main thread.
  class WaterDrawTask;
  // Draws the sea over the area (water cells of 50 m): one draw job per visible water segment,
  // queued on the scene's drawing pool or run at once.
  void DrawWater(const LandCellRect& area, Scene& scene);
  // The sky pass: the camera clipped to [10 m, 7 km], the depth range [1, 1] while the sky
  // objects (and, unless the engine is in its cheap mode, the celestial ones) and the clouds
  // are drawn, then both put back (the depth range to [0.011, 0.999]).
  void DrawSky(Scene& scene);
  // The land cache's water part (segments, their hash and list, the four shared meshes).
  LandCacheWater& WaterCache() const;
  // A new segment of the rectangle of water cells with its vertex records.
  void BuildWaterSegment(Ref<WaterSegment>& out, const LandCellRect& rect) const;
  // (Re)builds the shared grid mesh of water level `level` (0..3) when its subdivision changed,
  // else refreshes its vertex buffer.
  void BuildWaterMesh(int level);
  // Draws one segment with the level's mesh into the command buffer (negative: immediate).
  void DrawWaterSegment(int commandBuffer, const WaterSegment& segment, Scene& scene,
                        const Vector3& position, int level, float distance, const LightList* lights);
  // Sizes the water-cell grid (one cell per water segment) and stores each cell's lowest ground
  // (in 0.05 m, clamped to +-127); with `clear`, zeroes it.
  void RebuildWaterCells(bool clear);
  // A water cell's lowest ground in metres (index clamped into the grid; the largest float
  // before the grid is built).
  float WaterCellLowestGround(int cx, int cz) const;
  // round(landRange x landGrid / (waterSegmentSize x 50 m)).
  int WaterCellsPerSide() const;
  // The scene complexity setting the water meshes' density follows (the sea drawing takes the
  // scene's).
  void SetWaterComplexity(float complexity) { waterComplexity_ = complexity; }
  // The sky objects for the frame: the dome and the horizon, and with `celestial` the stars,
  // sun, moon and rainbow, each placed around the camera and drawn through the scene.
  void DrawSkyObjects(Scene& scene, bool celestial);
  void DrawHorizon(Scene& scene);
  // Places the halo at the sun and returns its apparent intensity for the lens flare (0 when
  // the sun is down).
  float SunHaloIntensity(Scene& scene);
  // Draws the point-flare object for a point light at the position.
  void DrawPointFlare(Scene& scene, const Vector3& position, float size, const Color& colour);
  // 0 (clear) .. 1 (covered): how much the clouds hide the ray. The answer is kept for the
  // frame and for the same arguments; InvalidateCloudOcclusion starts a new frame (the scene
  // calls it before its lighting reads the clouds).
  float CloudOcclusion(const Vector3& position, const Vector3& direction) const;
  void InvalidateCloudOcclusion() { cloudOcclusionDirty_ = true; }
  // Rebuilds or moves the cloud instances for the rectangle of 6000 m cells [x0, x1] x [z0, z1].
  void BuildCloudInstances(int x0, int z0, int x1, int z1, const Vector3& camera);
  // Builds the instances for the visible cells and draws the four cloud types instanced.
  void DrawClouds(Scene& scene);
  void ResetCloudInstances();
  int Draws() const { return draws_; }
  // The passes in their order: ground, on-surface objects, near opaque, sky, far opaque, shore,
  // sea, alpha.
  void DrawTerrainPasses(SceneDrawLists& lists, const LandCellRect& shadowArea, Scene& scene,
                         const LandCellRect& visible, const LandCellRect& water, float crossFadeStep, int mode);
  // The land segments of the rectangle, nearest first, one drawing task each.
  void DrawGroundSegments(const LandCellRect& rect, const LandCellRect& shadowArea, Scene& scene, bool flag,
                          bool depthPass);
  // One shore pass (2 shore, 3 foam, 4 wet) of the visible segments, drawn at once.
  void DrawSegmentPass(const LandCellRect& rect, Scene& scene, int pass);
  // The ground step of the depth pre-pass; the rectangle it drew goes to `out`.
  void DrawTerrainDepth(LandCellRect& out, Scene& scene, SceneDrawLists& lists, bool flag);
  // Records one segment level into the context (-1: at once).
  void DrawSegment(int context, LandSegment& segment, int x, int z, const LandCellRect& shadowArea,
                   const Scene& scene, bool depthPass, int level, const Vector3& camera, float distance,
                   const LightList& lights);
  // The land squares the view reaches within `distance`, aligned outwards to the segments.
  LandCellRect VisibleSegmentRect(const Scene& scene, float distance) const;
  // The land cache and its wrapper for preloading (the world file's preload around a position).
  LandCache& GetLandCache() const { return *cache_; }
  // Removes the land segment holding landscape square (x, z) from the land cache (when there
  // is one), so that its terrain is built again.
  void FlushSegmentAt(int x, int z);
  // ---- Cache flushes (terrain/landscape.cpp)
  // After a world is loaded (and from the editor links): the object-list caches made anew, the
  // land segments and the ground clutter emptied.
  void FlushAfterLoad();
  // Empties the land cache and the ground clutter drawn from it.
  void FlushTerrainCaches();
  // What the last world or the last dimensions left: the object-list caches, the land
  // segments and the ground clutter (on switching worlds, on new dimensions, on reading a world
  // configuration and at destruction).
  void ReleaseWorldCaches();
  // Loads what the view around the camera needs (terrain/landscape_object_moves.cpp): the
  // terrain segments in rings (not on a dedicated server), then every object list of the cells
  // within the object drawing distance (plus 25 m), z outer and x inner, with the heap budget
  // checked before every eleventh cell and after the last.
  void PreloadAround(const Vector3& camera, float drawDistance, float objectViewDistance, float objectDrawDistance);
  // Enters into the grid the first entity of the first non-empty list of a group of the world's
  // entity lists, given as the first entity of each list (null for an empty one), unless it is
  // filed already; the entity, or null when every list is empty.
  Entity* EnterFirstEntity(std::initializer_list<Entity*> firsts);
  void PrepareSegmentPair(int x, int z, const Vector3& camera, float objectViewDistance);
  // Builds the road shape of a segment level (terrain/landscape_segment_roads.cpp) while the road
  // switch is on and a road network exists: the first level of every road piece listed in the
  // squares of the segment widened by one (bridges left out), welded into one shape around the
  // segment centre, with road materials, cut along the level's grid within the segment and laid
  // on its surface; the level then counts as done.
  void BuildSegmentRoads(LandSegment& segment, int level) const;
  // The grass map over the terrain triangle at (x, z) in metres, each corner's byte x 0.01 (0
  // for corners outside the grid).
  float GrassMapAt(float x, float z) const;
  // A frame that is not drawn: the landscape's state advances without drawing; counted.
  void AdvanceState() { stateAdvances_++; }
  int StateAdvances() const { return stateAdvances_; }

  // Resets the landscape to a "CfgWorlds" class; counted so the world's tear-down can be seen.
  void Reset(const ParamEntryPtr& worldClass) { resetCount_++; }
  int ResetCount() const { return resetCount_; }

  // The overcast (its sky copy) and the fog, set by the world (a flag forces the sky's change).
  void SetOvercast(float overcast, int flag) { weather_->SetOvercast(overcast, flag != 0); }
  void SetFog(float fog) { weather_->SetFog(fog); }
  float GetOvercast() const { return weather_->GetOvercast(); }
  float GetFog() const { return weather_->GetFog(); }

  // Temperatures at a day offset (days added to the clock's date and time), in degrees C: the
  // air A and the sunlit surfaces B (black) and C (white). Counted for the world's thermal
  // rebuild.
  void GetTemperatures(float dayOffset, float& a, float& b, float& c) const {
    temperatureQueries_++;
    const WeatherTemperature t = weather_->GetTemperature(dayOffset);
    a = t.air;
    b = t.blackSurface;
    c = t.whiteSurface;
  }
  int TemperatureQueries() const { return temperatureQueries_; }

  // ---- Island loading (terrain/landscape_world_file.cpp). Every load is counted, so the
  // world's switching order can be seen.
  // The world's name as loaded (lower case); empty before the first load.
  const RStringCT& GetWorldName() const { return worldName_; }
  // Loads a world under `name` (kept as the world's name: the world compares it to find the
  // island already loaded): the world file is the class's "worldName" entry, else `name`
  // itself when it has an extension; without a file only the class's configuration is read.
  // The file's stream stays open for the cells' objects. 0 on success, 12 on failure: a file
  // that cannot be opened or has no "QTRW" magic reports "Cannot load world '%s'" as a fatal
  // error; a refused version or a decoding error answers 12 too, leaving what was read.
  int LoadWorld(const char* name, const ParamEntryPtr& worldClass);
  // Reads a binary world file from the stream: 0 success, 1 no "QTRW" magic, 3 version not
  // accepted (3 and 15 to 24 are), 4 a decoding error or a count, size or index the data cannot
  // hold. Each section goes on from wherever the stream stands, as the format has no
  // resynchronisation; the caller treats every code but 1 as final.
  LSError LoadBinaryWorld(QIStream& in, const ParamEntry* worldClass);
  // What follows every world loaded: the caches flushed (FlushAfterLoad), the road records
  // gathered (RebuildRoadParts).
  void WorldLoaded();
  // Gives the landscape a fresh object index sized to its land range.
  void CreateObjectIndex();
  // Sizes and clears what depends on the dimensions after Init: the heights (-5 m everywhere),
  // the per-vertex maps and the object cells (the land grid); the terrain is live from now on.
  void ResetAfterInit();
  // The object index of the loaded world file (null: no streaming), the map-object index and
  // the road network (null before a world file with roads is read).
  ObjectRectIndex* GetObjectRectIndex() const { return objectRectIndex_.GetRef(); }
  MapObjectRectIndex* GetMapObjectRectIndex() const { return mapObjectRectIndex_.GetRef(); }
  const RoadNet* GetRoadNet() const { return roadNet_.get(); }
  // The stream kept open on the loaded world file (the cells' objects are read through it).
  QIStream* GetWorldStream() const;
  int GetWorldVersion() const { return worldVersion_; }
  // The world file's per-cell grids and maps.
  const TreeGrid<uint16_t>& GetGeographyGrid() const { return geography_; }
  const TreeGrid<uint8_t>& GetCellFlags() const { return cellFlags_; }
  const TreeGrid<uint16_t>& GetMaterialIndex() const { return materialIndex_; }
  // The world file's cell summary: per land cell the codes of its static objects' classes
  // (16: houses); zeros for worlds that carry none.
  const TreeGrid<uint8_t>& GetCellSummary() const { return cellSummary_; }
  const std::vector<uint8_t>& GetGrassMapData() const { return grassMapData_; }
  const std::vector<int8_t>& GetLayerIndex() const { return layerIndex_; }
  float GetMaxTerrainHeight() const { return maxTerrainHeight_; }
  // The class entries of the world file (objects that stand for an entity type).
  const AutoArray<WorldClassEntry>& GetClassEntries() const { return classEntries_; }
  // The building entries the load made from the class entries of AI types (the static object,
  // the type, the position); ResetObjects and ReleaseCaches empty them.
  const std::vector<LandscapeBuildingEntry>& BuildingEntries() const { return buildingEntries_; }
  // The land cells whose objects the world file asks to be loaded at once (roads, houses,
  // forests), in the object index's order; the object grid loads them.
  struct LandCell {
    int x, z;
  };
  const AutoArray<LandCell>& GetStartCells() const { return startCells_; }
  // The default terrain material (that of cell (0, 0)) and the terrain-synthesis switch from
  // the world class's "OutsideTerrain"; without a class both are cleared.
  void InitDefaultMaterial(const ParamEntry* worldClass, TexMaterial* cellMaterial);
  // The static object of a version-3 world file: CreateStaticObject with shape parameter 2 in
  // the object cell of its position (the caller rebuilds the cells' bounds once it is done).
  void AddStaticObject(int fileId, const char* modelName, const Matrix4P& transform);
  // Releases the cells, the objects and the caches of the island (before another is loaded).
  void ReleaseIsland() { islandReleases_++; }
  // Releases the loaded cells only (the island stays).
  void ReleaseCells() { cellReleases_++; }
  // The island's "Sounds" class, for its environment sounds.
  void SetSoundsClass(const ParamEntryPtr& sounds) { soundClassesSet_++; }
  // Rebuilds the drawing caches (after the scene or the island changed).
  void RebuildDrawCaches() { drawCacheRebuilds_++; }
  // Rebuilds the object lists of the loaded cells (after objects were placed outside a frame).
  void RefreshObjectLists() { objectListRefreshes_++; }
  void SetElevationOffset(float offset) { elevationOffset_ = offset; }
  float GetElevationOffset() const { return elevationOffset_; }
  // Resets the landscape's own weather (rain, lightning) before the world hands it new values.
  void ResetWeather() { weatherResets_++; }

  // ---- The editable world file (terrain/landscape_editable_world.cpp) and the landscape
  // analysis (terrain/landscape_analysis.cpp).
  // Reads an editable world ("2WVK" .. "8WVK") from the stream's start: 0, or 12 when the start
  // is not the format or the file ends before the objects. The objects run to an empty name or
  // the end of the file; the analysis, the map objects and the id check follow.
  int LoadEditableWorld(QIStream& in, const ParamEntry* worldClass);
  // Writes the landscape as an editable world of version 8, every cell's objects (a streamed
  // cell not in memory is read from the source first). False, with the reason in `why`, when a
  // cell's objects cannot be read: the stream then holds a partial world.
  bool WriteEditableWorld(QOStream& out, std::string* why = nullptr);
  // Writes the editable world to the file: 0, or -1 with "Cannot save world '%s'" (the world in
  // memory stays as it is).
  int SaveWorld(const char* fileName);
  // The geography word of every land cell, the environment weights and the peaks; nothing when
  // the landscape holds a "Mount" location already.
  void AnalyseLandscape();
  // Removes the "Mount" locations and the road network, so that the next analysis runs again.
  void ForgetPeaks();
  bool HasPeaks() const;
  uint16_t GeographyWord(int x, int z) const;
  void ComputeEnvironment();
  // Applies CfgWorlds >> name >> "ReplaceObjects": every static object of a "replace" model gives
  // way to the "with" models (the first keeps its file id, the others take new ones), moved by
  // the models' bounding centres or, with "center", to the middle of its cell.
  void ReplaceObjects(const char* worldClassName);
  // Raises the weight of the type to at least `weight` in the square of cells around (x, z).
  void SpreadEnvironment(int x, int z, int radius, int type, float weight);
  // Every terrain vertex above 0 that tops its neighbours becomes a "Mount" location.
  void FindPeaks();
  // Every location's isolation: its distance to the nearest location of its list placed before it
  // (lists by importance, highest first).
  void ComputeLocationIsolation();
  // ---- Nearest-object searches (terrain/landscape_searches.cpp).
  // The nearest object (static or registered) that the test accepts, searched in rings of
  // cells around the position's cell; radius 0 is unlimited; `horizontal` measures in x and z.
  // Ties go to the object met later. With `onlyLoaded` a streamed cell whose objects are not
  // ready is skipped and `complete` turns false.
  using NearestObjectTest = bool (*)(const Object& object, float distance2, void* context);
  Object* NearestObject(bool& complete, bool onlyLoaded, const Vector3& position, float radius,
                        NearestObjectTest test, void* context, bool horizontal);
  // The nearest object whose kind shares a bit with the mask, but the excluded one, in 3-D. A
  // negative radius searches 200 m and only objects whose bounding sphere holds the position.
  Object* NearestObjectOfKinds(const Vector3& position, float radius, uint32_t kindMask, const Object* exclude);
  // ---- Services of other subsystems (terrain/landscape_services.cpp).
  // One object of the terrain editor's selection: its id (the editor's file id) and where it
  // stands.
  struct EditorSelectionRecord {
    int32_t id = 0;
    Vector3 position;
  };
  // Stores the objects of the records that are found in the mission's
  // "qxs_brakkor_selection" (nothing while the scene holds the selection back).
  void PublishEditorSelection(const std::vector<EditorSelectionRecord>& records);
  // The index of the type in the clutter type list, -1 when it is none of them.
  int ClutterTypeIndex(const ClutterType* type) const;
  // True for a name without an extension; otherwise whether the file's data, asked for with
  // priority 1000, is ready.
  bool CheckFileReady(const char* name) const;
  // Every cell's object list takes its bounds from its objects again (and sorts them).
  void RecalculateAllBounds();
  // The engine's periodic resource check, when there is an engine.
  void NotifyEngine();
  // The static entities that are simulated (primary objects that are entities of a named type
  // with a simulation) start again and are handed to the world's simulated entities.
  void RegisterStaticEntities();
  // The world class's fixed sound sources ("sounds": class names whose "simulation" and
  // "position" [x, z] place a sound on the highest surface there), handed to the world.
  void CreateSoundSources(const ParamEntry& worldClass);
  // PreloadData around a position (the landscape's own request).
  bool PreloadDataAt(const Vector3& position, float radius, float timeLimit, float lifetime, double now) {
    return PreloadData(position, radius, timeLimit, lifetime, now);
  }
  // ---- Hit effects (terrain/landscape_hit_effects.cpp): everything one hit leaves, handed to
  // the installed LandscapeHitLink; `component` -1 for none, h and e the hit and explosion
  // scales.
  void HitEffects(EntityAI* shooter, Object* hitObject, const HitInfo& info, int component, bool alertWithoutPosition,
                  float h, float e);
  void AlertNearbyEnemies(int kind, EntityAI* shooter, const Vector3& position, float radius, bool loud,
                          bool withoutPosition);
  // ---- Explosion damage (terrain/landscape_explosion_damage.cpp): turns one hit into the
  // direct damage of hitObject, the blast on the objects of the grid cells within 4 x the hit
  // range, their pushes, and the impact effects here (ExplosionDamageEffects). owner and shot
  // may be null; component is -1 for none.
  void ExplosionDamage(Object* owner, Entity* shot, Object* hitEntity, const HitInfo& info, Object* hitObject,
                       int component, float energy, float explosionFactor);
  // The impact effects of a hit on this machine (HitEffects with the shooter of the owner).
  void ExplosionDamageEffects(Object* owner, Object* hitObject, const HitInfo& info, int component,
                              bool enemyDamage, float energy, float explosionFactor);
  // The fraction (0..1) of the sphere around centre seen from `from`: the mean clearness of
  // the lines to its centre and to six points on it, past the two ignored objects.
  float ExposureFraction(const Vector3& from, const Vector3& centre, float radius, const Object* ignore1,
                         const Object* ignore2) const;

  // ---- What the scene and the renderer read of the landscape's drawing and weather.
  // The main light's colours of the weather for the sun's height (sine of its elevation) and
  // the sun's visibility blend: ambient, diffuse, the third colour and the table's value.
  struct WeatherLighting {
    Color ambient{1.0f, 1.0f, 1.0f, 1.0f};
    Color diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Color sun{1.0f, 1.0f, 1.0f, 1.0f};
    float dayFactor = 1.0f;
  };
  WeatherLighting GetLighting(float sunHeight, float blend) const {
    const WeatherLightingResult r = weather_->GetLighting(sunHeight, blend);
    return WeatherLighting{r.ambient, r.diffuse, r.third, r.value};
  }
  void GetSkyLighting(Color& first, Color& second, float sunHeight) const {
    weather_->GetSkyLighting(sunHeight, first, second);
  }
  // Fixes the sky's two colours (the weather's lighting override with white main colours).
  void SetSkyLighting(const Color& first, const Color& second) {
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    const Color colours[6] = {white, white, white, white, first, second};
    weather_->SetLightingOverride(1.0f, colours);
  }
  float GetCloudAlpha() const { return weather_->GetCloudAlpha(); }
  // The cloud shadow on the position for the light coming along the direction (towards the
  // light): the share of the light the clouds cover, 0 (clear) .. 1 (covered), the clouds'
  // occlusion of that ray. 0 when the direction rises 0.1 or less (a low light passes under the
  // cloud layers); kept for the frame like CloudOcclusion.
  float CloudShadowFactor(const Vector3& position, const Vector3& towardLight) const {
    return CloudOcclusion(position, towardLight);
  }
  // The water surface's height at (x, z): the sea's.
  float GetWaterSurfaceY(float x, float z) const { return GetWaterLevel(); }
  // The water stages' texture animation for the time; no water stages exist yet.
  void WaterTexGen(float time, int stageCount, int* stageModes, float* offsetsU, float* offsetsV) {}
  // 0.04, 0.02 and half of the weather's wave value.
  void GetWaveParams(float out[3]) const {
    out[0] = 0.04f;
    out[1] = 0.02f;
    out[2] = 0.5f * waveAmplitude_;
  }
  int GetSeaCount() const { return seaCount_; }
  float GetFadeBase() const { return fadeBase_; }
  float GetSkyDetail() const { return skyDetail_; }
  void SetDrawingValues(int seaCount, float fadeBase, float skyDetail) {
    seaCount_ = seaCount;
    fadeBase_ = fadeBase;
    skyDetail_ = skyDetail;
  }
  void GetTerrainResolution(int& x, int& z) const { x = z = terrainResolution_; }
  void SetTerrainResolution(int resolution) { terrainResolution_ = resolution; }
  // Adjusts the terrain detail to the wanted terrain grid (no finer than a sixtieth of the view
  // distance); true when it changed, and the land cache is emptied then. Counted.
  bool UpdateTerrainLodBias();
  int TerrainLodUpdates() const { return terrainLodUpdates_; }
  // Brings the objects' network and simulation state up to date; false when an object could
  // not be prepared. Least form: always true.
  bool RefreshObjectState() {
    objectStateRefreshes_++;
    return true;
  }
  // Loading work of an island, in the units of the loading progress (least form: none).
  float IslandLoadingSize(const char* island) const { return 0.0f; }
  int WorldLoads() const { return worldLoads_; }
  int IslandReleases() const { return islandReleases_; }
  int CellReleases() const { return cellReleases_; }
  int SoundClassesSet() const { return soundClassesSet_; }
  int DrawCacheRebuilds() const { return drawCacheRebuilds_; }
  int ObjectListRefreshes() const { return objectListRefreshes_; }
  int WeatherResets() const { return weatherResets_; }
  int ObjectStateRefreshes() const { return objectStateRefreshes_; }

  // The links other code holds to objects with ids, listed as they are made while this is the
  // newest landscape; its destruction reports each one still held ("Link to %x (%s) not
  // released") and takes it off.
  TrackerIdList& HeldLinks() { return heldLinks_; }
  void ReportHeldLinks();

  // ---- Road records (terrain/landscape_road_parts.cpp)
  // A landscape object the world calls on every frame while the camera is near: a soft link
  // (a static object is found again by its id), where it stands and its type.
  struct RoadRecord {
    OLinkObject object;
    Vector3 position;
    Ref<EntityType> type;
  };
  // The road records (loading fills none: the world file's road block goes to roadNet; emptied
  // by every world configuration) and the records the world walks every frame, calling each
  // within a land square plus the view distance of the camera.
  AutoArray<RoadRecord>& RoadList() { return roadList_; }
  const AutoArray<RoadRecord>& GetRoadParts() const { return roadParts_; }
  // After a world is loaded: the road records and the primary objects of the loaded cells
  // (those whose model has a class) whose type's position test (RoadPartPositionTest) is
  // positive where they stand.
  void RebuildRoadParts();

  // ---- Ground clutter and rain (terrain/clutter*.cpp; the records in terrain/clutter.hpp)
  // The clutter types of the world's "Clutter" class (at most 127) and the "Rain" class's
  // rain-drop model; called by LoadWorldConfig after the clutter distances.
  void LoadClutter(const ParamEntry& worldClass);
  const AutoArray<ClutterType>& GetClutterTypes() const;
  // The index of the type of that name (lower case), -1 when none.
  int ClutterTypeIndex(const char* name) const;
  float GetMinClutterNear() const { return clutterNear_; }
  float GetMaxClutterFar() const { return clutterFar_; }
  LODShapeWithShadow* GetRainDropModel() const;
  GroundClutter* GetRainDropObject() const;
  // Resolves the clutter lists of the materials' and the land layers' surfaces, then builds
  // the position maps of the terrain materials; Unbind reverses both.
  void BindSurfaceClutter();
  void UnbindSurfaceClutter();
  void CreateClutterCaches();
  LayerMaskCache& GetLayerMaskCache() const;
  GroundClutterCache& GetClutterCache() const;
  // The dominant layer of terrain square (x, z), -1 for none; BuildLayerMap fills the map
  // from the layer masks (all 0 when `compute` is false).
  int DominantLayer(int x, int z) const;
  void BuildLayerMap(bool compute);
  // Per frame before drawing: the clutter distance, the cache's rectangle and the bends. The
  // scene's questions go through the landscape's scene services.
  void PrepareClutter(const Scene& scene);
  // The landscape's part of the scene preparing a drawing pass, once the scene's lists are made
  // and before the terrain's depth step: the ground clutter is prepared (unless
  // GClutterPreparationOff) and the engine's shadow buffers take the scene's shadow range for
  // the pass (the nearest caster's depth) with the shadow distance. `context` is the engine
  // context the pass records on (-1: the immediate one).
  void SetShadowPassRange(const Scene& scene, int context, int pass, float shadowRange, float shadowDistance);
  // The frame's four shadow cascades, once the scene's lists are made: nothing in thermal
  // vision; without enabled shadow maps the engine's other shadow set-up; otherwise, with D the
  // shadow distance, the cascades 3, 2, 1, 0 over D/3..D, D/9..D/3, D/27..D/9 and 0..D/27 each
  // begin at their nearest caster's depth, draw their casters and end. `flags` is not read.
  void PrepareShadowMaps(Scene& scene, SceneDrawLists& lists, int flags);
  bool IsClutterReady(const Scene& scene, const Vector3& point, float radius);
  void InvalidateClutterAround(const Object& object);
  void ClearClutterCache();
  void ClearClutterCaches();
  // The camera-scaled clutter distance (0 when none is drawn).
  float ClutterDistanceFor(const Scene& scene) const;
  // The instances of the cache in view, in "grass" command buffers (one job per land square);
  // the distance is capped by the limit. The terrain passes prepare and draw it with no limit.
  void DrawClutter(const Scene& scene, float distanceLimit);
  // The rain splashes within 10 m of the camera, one batch.
  void DrawRain(const Scene& scene);
  // The clutter height at (x, z) in metres, and the distance clutter is drawn to.
  float ClutterHeightAt(float x, float z, const AutoArray<Object*>& roadways) const;
  float CurrentClutterDistance() const;
  // The grass height map: built from the clutter, reset, cleared, restored, and cleared under
  // large objects of a land square.
  void BuildGrassMap();
  void ResetGrassMap();
  void ClearGrassMap();
  void RestoreGrassMap();
  void ClearGrassUnderObjects(int landX, int landZ);
  // A roadway-capable object added to cell (x, z) while the grass map exists: the clutter under
  // it is made again and the grass under the cell's objects cleared.
  void OnClutterObjectAdded(const Object& object, int x, int z);
  const std::vector<uint8_t>& GetBuiltGrassMap() const;
  void SetBuiltGrassMap(const std::vector<uint8_t>& map);

private:
  struct ClutterState;
  struct ClutterStateDeleter {
    void operator()(ClutterState* state) const;
  };
  ClutterState& Clutter() const;
  mutable std::unique_ptr<ClutterState, ClutterStateDeleter> clutter_;

public:
  // ---- end of ground clutter and rain

private:
  // Land ranges above 1024 do not fit the static ids' cell fields.
  static constexpr int kMaxLandRange = 1024;
  static constexpr int kMaxTerrainRange = 4096;

  // SurfaceY for a cell reaching past the grid's edge (its corners by CellCornerHeights).
  // It only reads (pure): a caller's loop keeps the grid's fields in registers across it.
  [[gnu::pure]] float SurfaceYOutside(float x, float z) const;
  int CellIndex(int x, int z) const;
  // The list of a cell inside the grid, or the shared empty list (readers walk it alike).
  const ObjectListFull& CellAt(int x, int z) const;
  ObjectListFull* ListSlot(int x, int z) const { return objectGrid_.Get(x, z); }
  // Calls f(list, x, z) for every cell holding a list, row by row.
  template <class F>
  void ForEachList(F&& f) const {
    for (int z = 0; z < objectGrid_.Height(); z++) {
      for (int x = 0; x < objectGrid_.Width(); x++) {
        if (ObjectListFull* list = objectGrid_.Get(x, z)) f(list, x, z);
      }
    }
  }
  // Files the objects again after the object cells were resized.
  void RefileObjectCells();
  // Destroys every map-object list (taken out of the map cache first).
  void ClearMapGrid();
  LSError SerializeChangedObjects(ParamArchive& ar);
  // Empties the object cells of their static objects (a world configuration starts over); the
  // registered entities are filed again by their positions.
  void ReleaseStaticObjects();
  // The list of a cell inside the grid, created when missing.
  ObjectListFull& ListFor(int x, int z) const;
  // Frees every list (the objects go with them).
  void ClearObjectGrid();
  bool LoadObjectCellWithUse(int x, int z, bool checkReady, bool& loaderUse);
  // Removes the object from the first list holding it: cell (x, z), the 3 x 3 cells around it,
  // then every cell row by row; the cell it was found in, false when none held it.
  bool TakeFromCells(Object* object, int x, int z, int& foundX, int& foundZ);
  // The filed object with the id, null when none.
  Object* FindFiledObject(ObjectId id);
  void CacheObjectList(ObjectListFull* list);
  void UncacheObjectList(ObjectListFull* list);
  bool InLandGrid(int x, int z) const;
  // World-file sections (terrain/landscape_world_file.cpp).
  void ReadWorldGrids(SerializeBinStream& f, int version);
  void ReadWorldMaterials(SerializeBinStream& f, const ParamEntry* worldClass);
  void ReadStreamingLayout(SerializeBinStream& f);
  void ReadVersion3Objects(SerializeBinStream& f);
  // Files the registered entities again by their current positions (dropping destroyed ones).
  void RefileMovingObjects() const;
  // The highest deck of a proxy (its roadway faces and, below the nesting cap, its own
  // proxies') between the point and the upper point in its model space, relative to the point;
  // -100 for none. `depth` counts the proxy levels above it.
  float ProxyDeckHeight(Object& proxy, const Vector3& point, const Vector3& upper, float& dX, float& dZ,
                        SurfaceInfo*& surface, int depth) const;
  // Calls f(object) for the objects of the roadway cells around the position.
  template <class F>
  void ForEachRoadwayCellObject(const Vector3& position, int mode, F&& f) const;
  float RaiseToWaves(float x, float z, float y, float* dX, float* dZ, Texture** texture) const;
  // The object cells of the square around the centre (no margin), clamped into the grid.
  void ObjectCellRange(const Vector3& centre, float radius, int& x0, int& z0, int& x1, int& z1) const;
  // The close-approach test over the cells of the search range widened by `cellMargin` cells.
  void CloseApproachesInCells(AutoArray<PredictedCollision>& out, const Object& vehicle, float time, float margin,
                              float minDistance, int cellMargin) const;
  // The world time of the close-approach query's last filing.
  mutable Time closeApproachFiling_ = Time(Time::kMin);
  // The close-approach query's cells in reach (scratch, main thread only).
  mutable std::vector<int> closeApproachCells_;

  // Grid dimensions (32 x 32 land cells of 50 m and as many terrain vertices at construction).
  int landRange_ = 32;
  int landRangeMask_ = 31;
  int landRangeLog_ = 5;
  float invLandRange_ = 1.0f / 32.0f;
  float landGrid_ = 50.0f;
  float invLandGrid_ = 1.0f / 50.0f;
  int terrainRange_ = 32;
  int terrainRangeMask_ = 31;
  int terrainRangeLog_ = 5;
  int terrainLevelLog_ = 5;
  float terrainGrid_ = 50.0f;
  float invTerrainGrid_ = 1.0f / 50.0f;
  float terrainLodBias_ = 0.0f;
  float clutterNear_ = 100.0f;
  float clutterFar_ = 200.0f;
  Engine* engine_;
  World* world_;
  TreeGrid<uint16_t> geography_{32, 32, 0};
  // The environment weights: sea in bits 0-1, trees 2-3, meadow 4-5, houses 6-7.
  TreeGrid<uint8_t> cellFlags_{32, 32, 0};
  LandscapeLocationRecords defaultLocations_;
  LandscapeLocationIndex* locations_ = &defaultLocations_;
  std::unique_ptr<RoadNet> roadNet_;
  CloudInstances cloudLayout_[4];
  Ref<ObjectRectIndex> objectRectIndex_;
  Ref<MapObjectRectIndex> mapObjectRectIndex_;
  bool sunOcclusionDirty_ = true;
  float sunOcclusion_ = 0.0f;
  // The cloud occlusion of the frame and the ray it was asked for.
  // The cloud occlusion of the last ray asked this frame (a cache: kept by const readers).
  mutable bool cloudOcclusionDirty_ = true;
  mutable float cloudOcclusion_ = 0.0f;
  mutable Vector3 cloudOcclusionFrom_;
  mutable Vector3 cloudOcclusionDirection_;
  // Per cloud layer: the cell ranges [x0, x1] x [z0, z1] of the last full build (x1 < x0: none)
  // and the drift offsets (metres) and layer height they were built or moved with.
  struct CloudLayerState {
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    float driftX = 0.0f, driftZ = 0.0f, height = 0.0f;
  };
  CloudLayerState cloudLayers_[3];
  Vector3 cloudCamera_;
  std::vector<int8_t> waterCells_;
  int waterCellsSize_ = 0;
  float waterComplexity_ = 300000.0f;
  Ref<TexMaterial> defaultLandMaterial_;
  int textureLevelBase_ = 1;
  float textureBias_ = 0.0f;
  bool objectListFlag_ = false;
  RStringCT worldName_;
  // The world file last opened (the analysis's class name when the world has none).
  RStringCT worldFileName_;
  std::unique_ptr<QIFStreamB> worldStream_;
  int worldVersion_ = 0;
  // The loaded world file's compressed blocks are LZO (versions 23 and 24).
  bool worldFileFlag_ = false;
  int worldFileValue_ = -1;
  TrackerIdList heldLinks_;
  AutoArray<RoadRecord> roadList_;
  AutoArray<RoadRecord> roadParts_;
  AutoArray<Ref<TexMaterial>> materials_;
  Ref<Texture> seaTexture_;
  Ref<Texture> midDetailTexture_;
  Ref<TexMaterial> seaMaterial_;
  Ref<TexMaterial> shoreMaterial_;
  Ref<TexMaterial> shoreFoamMaterial_;
  Ref<TexMaterial> shoreWetMaterial_;
  Ref<TexMaterial> outsideMaterial_;
  bool terrainSynthEnabled_ = false;
  std::unique_ptr<TerrainSynth> terrainSynth_;
  Ref<TerrainCache> terrainCache_;
  std::unique_ptr<LandCache> cache_;
  TreeGrid<uint16_t> materialIndex_{32, 32, 0};
  TreeGrid<uint8_t> cellSummary_{32, 32, 0};
  AutoArray<WorldClassEntry> classEntries_;
  std::vector<LandscapeBuildingEntry> buildingEntries_;
  // Makes the building entries from the class entries (the load's last step over its objects).
  void BuildBuildingEntries();
  AutoArray<LandCell> startCells_;
  int randomSeed_ = 148756;
  std::vector<int8_t> layerIndex_;
  std::vector<uint8_t> grassMapData_;
  float maxTerrainHeight_ = 0.0f;
  float clutterGrid_ = 0.0f;
  float clutterDist_ = 0.0f;
  float noDetailDist_ = 0.0f;
  float fullDetailDist_ = 0.0f;
  bool clutterExtraPass_ = false;
  int minTreesInForestSquare_ = 0;
  int minRocksInRockSquare_ = 0;
  Ref<ObjectPlain> clouds_[4];
  Ref<ObjectPlain> skyObjects_[kSkyObjectKinds];
  Ref<TexMaterial> skyMaterial_;
  Ref<TexMaterial> horizonMaterial_;
  Ref<Weather> weather_;
  Ref<Texture> rainTexture_;
  Ref<Texture> noiseTexture_;
  float tide_ = 0.0f;
  float waveFrequency_ = 0.08f;
  int32_t lastStaticId_ = -1;
  bool constructFlag_ = false;
  int32_t objectIdCounter_ = 0;
  int32_t registered_ = 0;
  // The registered entities with the cell index each is filed in.
  struct MovingEntry {
    OLinkObject link;
    int32_t cell = 0;
  };
  mutable std::vector<MovingEntry> moving_;
  // The number of static objects filed in the cells.
  int32_t staticCount_ = 0;
  // One list pointer per cell, owned; null for cells without objects.
  mutable TreeGrid<ObjectListFull*> objectGrid_{1, 1, nullptr};
  Ref<LandscapeObjectSource> objectSource_;
  // The list caches, the map grid and the preload state (CreateCaches .. ReleaseCaches).
  Ref<ObjectListCache> objectCache_;
  Ref<MapObjectListCache> mapCache_;
  Ref<PreloadDataState> preloadState_;
  // The path planning's caches (CreateCaches .. ReleaseCaches).
  std::unique_ptr<IOperCache> operCache_;
  std::unique_ptr<ILockCache> lockCache_;
  std::unique_ptr<ISuppressCache> suppressCache_;
  mutable TreeGrid<MapObjectListFull*> mapGrid_{1, 1, nullptr};
  // The static ids of the objects moved during play, sorted.
  std::vector<int32_t> movedStatic_;
  // The world file's index as an object source (made when first asked for).
  mutable Ref<LandscapeObjectSource> worldObjectSource_;
  int32_t timeSkips_ = 0;
  // The heights: their field's size and spacing are the terrain grid's as last sized
  // (ResetAfterInit); a single vertex until the constructor sizes them.
  HeightField heights_{1, 50.0f};
  std::vector<uint8_t> groundLayer_;
  std::vector<Ref<SurfaceInfo>> surfaces_;
  float seaLevel_ = 0.0f;
  int seaCount_ = 0;
  float fadeBase_ = 1200.0f;
  float skyDetail_ = 1.0f;
  int terrainResolution_ = 1;
  int terrainLodUpdates_ = 0;
  float waveAmplitude_ = 0.0f;
  float waveLength_ = 1.0f;
  Ref<SurfaceInfo> seaSurface_;
  AutoArray<SurfaceInfo*> waterSurfaces_;
  float sightWalkValue_ = 200.0f;
  const LandscapeWorldLink* worldLink_;
  int32_t resetCount_ = 0;
  int32_t refreshCount_ = 0;
  mutable int32_t temperatureQueries_ = 0;
  float elevationOffset_ = 0.0f;
  SegmentHeightTable segmentHeights_;
  int segmentSize_ = 8;
  int segmentOffset_ = 0;
  int32_t worldLoads_ = 0;
  int32_t islandReleases_ = 0;
  int32_t cellReleases_ = 0;
  int32_t objectResets_ = 0;
  int32_t soundClassesSet_ = 0;
  int32_t drawCacheRebuilds_ = 0;
  int32_t objectListRefreshes_ = 0;
  int32_t weatherResets_ = 0;
  int32_t objectStateRefreshes_ = 0;
  int32_t stateAdvances_ = 0;
  int32_t draws_ = 0;
};

// The text form of an object id in diagnostics: "Obj-x,z:index" for the landscape's static
// ids, "Veh-id" for the others.
std::string HeldLinkText(ObjectId id);

// Keeps the scene's pass preparation from preparing the ground clutter (a diagnostic switch;
// the clutter then draws what the cache last held).
inline bool GClutterPreparationOff = false;

// The landscape of the running world (set by the world); null before one exists.
extern Landscape* TheLandscape;

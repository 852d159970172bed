#!/usr/bin/env python3
"""Writes assets/scenes/GamePlaySecne.json, the cargo-mode level scene.

The JSON it writes is the source of truth and is committed; this script only saves typing the
repetitive parts (city blocks, ten level layouts, four vehicles). Run it after changing it, and
commit both; `--check` compares the committed file with what it generates (CTest runs it):

    python3 tools/gen_cargo_scene.py [--check]

Coordinates are world metres: x east, z north, y up. A yaw of 0 faces north, 90 east.
"""

import json
import math

import generated
from looks import VEHICLE_LOOKS, edge_walls, model, rail_pieces, wall_components

ROAD_W = 14.0  # every road: two lanes each way
GRID = [-240.0, -120.0, 0.0, 120.0, 240.0]  # city avenues (x) and streets (z)
CITY_EDGE = 257.0  # city roads run to here, so their corners are covered
GROUND = 1000.0  # the ground's side
BLOCKS = [-180.0, -60.0, 60.0, 180.0]

GAMEPLAY = "GameManager"
TARGET = (1, 0.8, 0.1, 1)  # the glow of what the player drives to

# Seconds each closing scene is on screen before the camera cuts back (its animation fits it).
CLOSING_SCENE_SECONDS = [6.3, 9.3, 5.0, 8.59, 7.02, 20.0, 12.06, 18.0, 12.06, 14.04]
COW_SCENE_SECONDS = 7.3
GENERATOR_SCENE_SECONDS = 9.0
GATE_OPEN_SECONDS = 2.0

END_TAGS = ["L1", "L21", "L3", "L4Loader", "L5Unloader", "L6EndTrigger", "L7EndTrigger", "L8EndTrigger",
            "L9EndTrigger", "L10EndTrigger"]
DOOR_TAGS = {1: "L2", 3: "L4DoorOpen", 4: "L5Door", 5: "L6DoorTrigger", 6: "L7DoorTrigger",
             7: "L8DoorTrigger", 8: "L9DoorTrigger", 9: "L10DoorTrigger"}
CARGO_NAMES = ["Container", "HayBales", "Crates", "SteelPipes", "Furniture", "Logs", "Barrels", "Bricks",
               "FruitBoxes", "Generator"]


def r(v):
    return round(float(v), 3)


def vec(*vals):
    return [r(v) for v in vals]


def obj(name, components=None, children=None, position=None, rotation=None, scale=None, tag=None,
        active=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = vec(*position)
    if rotation is not None:
        o["rotation"] = vec(*rotation)
    if scale is not None:
        o["scale"] = vec(*scale)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def shape(kind, size, color):
    return {"type": "Shape", "kind": kind, "size": vec(*size), "color": vec(*color)}


def trigger(size, center=None):
    c = {"type": "BoxCollider", "is_trigger": True, "size": vec(*size)}
    c["center"] = vec(*(center if center else (0, size[1] / 2, 0)))
    return c


def solid(size, center=None):
    c = {"type": "BoxCollider", "size": vec(*size)}
    if center:
        c["center"] = vec(*center)
    return c


def animator(keys, enabled=True, loop=False):
    a = {"type": "Animator"}
    if not enabled:
        a["enabled"] = False
    if loop:
        a["loop"] = True
    a["keys"] = [{"time": r(t), "position": vec(*p), "rotation": vec(*rot)} for t, p, rot in keys]
    return a


def camera(depth):
    return {"type": "Camera", "field_of_view": 60, "near_plane": 0.3, "far_plane": 1500, "depth": depth}


def binding(method, arg=None):
    b = {"target": GAMEPLAY, "script": "GamePlay", "method": method}
    if arg is not None:
        b["arg"] = arg
    return b


# ---- the UI, laid out in dp (see hl/ui_layout.h) ----------------------------------------------
# The two top banners are 50 dp high and the bottom-left rectangle 300x250 dp: the HUD keeps below
# the banners, and what is shown with the rectangle keeps to a column beside it.
BELOW_BANNERS = 25  # dp: the middle of the height below the top banners, from the screen's middle


def at(ax, ay, x0, y0, x1, y1):
    """A box `x0, y0` to `x1, y1` dp from the point at fractions `ax, ay` of the container."""
    return {"anchor": vec(ax, ay, ax, ay), "offset": vec(x0, y0, x1, y1)}


def full_screen():
    return {"area": "screen", "anchor": [0, 0, 1, 1]}


def centred(x0, y0, x1, y1):
    """x from the screen's middle, y from the middle of the height below the top banners."""
    return at(0.5, 0.5, x0, BELOW_BANNERS + y0, x1, BELOW_BANNERS + y1)


def beside(x0, y0, x1, y1):
    """In the 300 dp column beside the rectangle, whose left edge is the screen's middle."""
    return centred(x0, y0, x1, y1)


def button(name, label, layout, method, size=16, active=True, extra=()):
    return obj(name, [{"type": "Button", "label": label, **layout, "font_size": size,
                       "color": [0.95, 0.75, 0.1, 1], "on_click": [binding(method)]}, *extra], active=active)


def text(name, value, layout, size=20):
    return obj(name, [{"type": "Text", "text": value, **layout, "font_size": size, "color": [1, 1, 1, 1]}])


def image(layout, color):
    return {"type": "Image", **layout, "color": vec(*color)}


def choice(value):
    """Drawn as the chosen one while the stored control scheme is `value`."""
    return {"type": "StoredChoice", "key": "MyControl", "value": value}


# ---- routes ------------------------------------------------------------------------------

class Route:
    """A drivable path of axis-aligned legs along road centre lines."""

    def __init__(self, points):
        self.points = [(float(x), float(z)) for x, z in points]
        self.lengths = []
        for (ax, az), (bx, bz) in zip(self.points, self.points[1:]):
            assert ax == bx or az == bz, "route legs follow the road grid"
            self.lengths.append(abs(bx - ax) + abs(bz - az))

    @property
    def length(self):
        return sum(self.lengths)

    def at(self, d):
        """Position (x, z) and yaw at distance d from the start."""
        assert 0 <= d <= self.length + 1e-9, "inside the route"
        for (ax, az), (bx, bz), n in zip(self.points, self.points[1:], self.lengths):
            if d <= n:
                f = d / n
                return (ax + (bx - ax) * f, az + (bz - az) * f), yaw_of(bx - ax, bz - az)
            d -= n
        (ax, az), (bx, bz) = self.points[-2], self.points[-1]
        return (bx, bz), yaw_of(bx - ax, bz - az)


def yaw_of(dx, dz):
    return math.degrees(math.atan2(dx, dz))


def rotate_local(yaw, lx, lz):
    """World offset of a local (x right, z forward) offset for an object facing `yaw`."""
    a = math.radians(yaw)
    return lx * math.cos(a) + lz * math.sin(a), -lx * math.sin(a) + lz * math.cos(a)


def place(route, d, lateral=0.0):
    (x, z), yaw = route.at(d)
    ox, oz = rotate_local(yaw, lateral, 0.0)
    return (x + ox, z + oz), yaw


def volume(name, tag, route, d, size, lateral=0.0):
    (x, z), yaw = place(route, d, lateral)
    return obj(name, [trigger(size)], position=(x, 0, z), rotation=(0, yaw, 0), tag=tag)


def road(name, x0, z0, x1, z1):
    """A road surface covering the rectangle [x0, x1] x [z0, z1]."""
    return obj(name, [shape("plane", (x1 - x0, 0, z1 - z0), (0.22, 0.22, 0.24, 1))],
               position=((x0 + x1) / 2, 0, (z0 + z1) / 2))


def road_along_x(name, z, x0, x1, w=ROAD_W):
    return road(name, min(x0, x1), z - w / 2, max(x0, x1), z + w / 2)


def road_along_z(name, x, z0, z1, w=ROAD_W):
    return road(name, x - w / 2, min(z0, z1), x + w / 2, max(z0, z1))


def box(name, center, size, color, y0=0.0):
    """A building, a wall or a stack on a site: seen, and solid to the vehicles."""
    return obj(name, [shape("box", size, color), solid(size)], position=(center[0], y0 + size[1] / 2, center[1]))


def water(name, x0, z0, x1, z1):
    # Between the ground (y -0.05) and the road surfaces (y 0), so a road across it reads as a bridge.
    return obj(name, model("water", (x1 - x0, 0.02, z1 - z0), (0.15, 0.35, 0.65, 1)),
               position=((x0 + x1) / 2, -0.02, (z0 + z1) / 2))


def water_volume(name, tag, x0, z0, x1, z1):
    return obj(name, [trigger((x1 - x0, 4, z1 - z0), (0, 1, 0))], position=((x0 + x1) / 2, -1, (z0 + z1) / 2),
               tag=tag)


# ---- the city template -------------------------------------------------------------------

PAVEMENT_W = 3.0  # m from the road's edge to the block's grass
GRASS = (0.33, 0.52, 0.27, 1)
PAVEMENT = (0.62, 0.61, 0.58, 1)
MARKING = (0.92, 0.9, 0.82, 1)
# Buildings' paints: plaster, brick, stone, glass and concrete.
FACADES = [(0.82, 0.76, 0.64, 1), (0.66, 0.33, 0.25, 1), (0.72, 0.72, 0.7, 1), (0.45, 0.55, 0.65, 1),
           (0.85, 0.8, 0.72, 1), (0.55, 0.5, 0.46, 1), (0.78, 0.62, 0.45, 1), (0.6, 0.66, 0.7, 1)]
PARKED = [(0.75, 0.75, 0.78, 1), (0.2, 0.2, 0.25, 1), (0.7, 0.15, 0.12, 1), (0.15, 0.3, 0.55, 1)]


def plane(name, x0, z0, x1, z1, color, y=0.0):
    """A flat rectangle [x0, x1] x [z0, z1] at height y."""
    return obj(name, [shape("plane", (x1 - x0, 0, z1 - z0), color)], position=((x0 + x1) / 2, y, (z0 + z1) / 2))


def spans_between_roads():
    """The (from, to) stretches of the city's width between its roads, the outer verges included."""
    edges = [-CITY_EDGE]
    for g in GRID:
        edges += [g - ROAD_W / 2, g + ROAD_W / 2]
    edges.append(CITY_EDGE)
    return [(edges[i], edges[i + 1]) for i in range(0, len(edges), 2)]


def grass():
    """The ground's grass, in pieces between the city's roads and pavements rather than under them:
    a software renderer pays for every pixel it covers, seen or not."""
    spans = spans_between_roads()
    half = GROUND / 2
    # Each piece reaches 1 m under the roads (or 0.5 m under the pavements) beside it: edges that
    # only meet would show the sky through pixel gaps where the corners do not line up.
    under = 1.0
    inset = PAVEMENT_W - 0.5

    def cut(i, lo, hi):  # a block's grass keeps inside its pavements; the outer verges have none
        return (lo + inset, hi - inset) if 0 < i < len(spans) - 1 else (lo - under, hi + under)

    rects = [(*cut(i, *sx), *cut(j, *sz)) for i, sx in enumerate(spans) for j, sz in enumerate(spans)]
    rects = [(x0, z0, x1, z1) for (x0, x1, z0, z1) in rects]
    # The country round the city.
    edge = CITY_EDGE - under
    rects += [(-half, -half, -edge, half), (edge, -half, half, half),
              (-edge, -half, edge, -edge), (-edge, edge, edge, half)]
    return [plane(f"Grass{i + 1}", *r, GRASS) for i, r in enumerate(rects)]


def blocks():
    """The city's blocks inside its roads: (x0, z0, x1, z1) from road edge to road edge."""
    spans = spans_between_roads()[1:-1]
    return [(x0, z0, x1, z1) for (x0, x1) in spans for (z0, z1) in spans]


def pavements():
    """A pavement round every block, under the roads' edges by 1 m; north and south strips run
    the block's width, east and west ones between them."""
    out = []
    for (x0, z0, x1, z1) in blocks():
        w, u = PAVEMENT_W, 1.0
        out += [plane(f"Pavement{len(out) + 1}", x0 - u, z0 - u, x1 + u, z0 + w, PAVEMENT),
                plane(f"Pavement{len(out) + 2}", x0 - u, z1 - w, x1 + u, z1 + u, PAVEMENT),
                plane(f"Pavement{len(out) + 3}", x0 - u, z0 + w, x0 + w, z1 - w, PAVEMENT),
                plane(f"Pavement{len(out) + 4}", x1 - w, z0 + w, x1 + u, z1 - w, PAVEMENT)]
    return out


def markings():
    """A centre line along every road, and a zebra crossing on the avenue at each inner junction,
    on the side towards the city's middle."""
    out = []
    line = 0.3
    for g in GRID:
        out.append(plane(f"Line{len(out) + 1}", g - line / 2, -CITY_EDGE, g + line / 2, CITY_EDGE, MARKING))
        out.append(plane(f"Line{len(out) + 1}", -CITY_EDGE, g - line / 2, CITY_EDGE, g + line / 2, MARKING))
    for g in GRID[1:-1]:
        for h in GRID[1:-1]:
            for side in (-1 if h > 0 else 1,):
                z = h + side * (ROAD_W / 2 + 2.5)
                for k in range(5):
                    x = g - 5.6 + k * 2.8
                    out.append(plane(f"Zebra{len(out) + 1}", x - 0.6, z - 1.5, x + 0.6, z + 1.5, MARKING))
    return out


def building(name, center, size, kind, color, variant=0, y0=0.0):
    """A building or structure of the kind's model, standing on the ground, solid to the vehicles."""
    return obj(name, [*model(kind, size, color, variant), solid(size, (0, size[1] / 2, 0))],
               position=(center[0], y0, center[1]))


def prop(name, x, z, kind, size, color, variant=0, yaw=0.0, solid_size=None):
    """Street furniture or a plant; `solid_size` gives it a collider round its foot."""
    comps = model(kind, size, color, variant)
    if solid_size:
        comps.append(solid(solid_size, (0, solid_size[1] / 2, 0)))
    return obj(name, comps, position=(x, 0, z), rotation=(0, yaw, 0) if yaw else None)


def guard(name, x, z, yaw, length, kind="barrier"):
    """A solid barrier or fence `length` m long, running along `yaw`'s direction."""
    height = 1.0 if kind == "barrier" else 1.4
    color = (0.85, 0.85, 0.85, 1) if kind == "barrier" else (0.55, 0.45, 0.35, 1)
    pieces = [obj(n, comps, position=(0, 0, at), rotation=(0, 90, 0))
              for n, at, comps in rail_pieces(kind, length, height, color)]
    return obj(name, [solid((0.5, height, length), (0, height / 2, 0))], pieces, position=(x, 0, z),
               rotation=(0, yaw, 0) if yaw else None)


def city_buildings():
    out = []
    k = 0
    for bx in BLOCKS:
        for bz in BLOCKS:
            centre = abs(bx) < 100 and abs(bz) < 100
            for ox in (-21.5, 21.5):
                for oz in (-21.5, 21.5):
                    k += 1
                    height = 12 + (k * 37 % 49)
                    # Offices in the middle of the city; flats, shops and sheds round it.
                    kind = "building" if centre or k % 3 else "warehouse"
                    if kind == "warehouse":
                        height = 9 + k % 5
                    out.append(building(f"Building{k}", (bx + ox, bz + oz), (34, height, 34), kind,
                                        FACADES[k * 5 % len(FACADES)], variant=k % 7))
    return out


def street_dressing():
    """Along every block's sides: a lamp post on the pavement on two of them, a tree on the verge
    on each, and on one of them two cars parked in the lay-by in front of the buildings."""
    lamps, trees, parked, lights = [], [], [], []
    plants = [("tree", (4.5, 8, 4.5), (0.25, 0.5, 0.2, 1)), ("pine", (3.5, 10, 3.5), (0.15, 0.4, 0.2, 1)),
              ("tree", (5, 7, 5), (0.35, 0.55, 0.2, 1)), ("bush", (2.5, 1.5, 2.5), (0.3, 0.5, 0.25, 1))]
    for b, (x0, z0, x1, z1) in enumerate(blocks()):
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        half = (x1 - x0) / 2
        # Each side: its outward direction (dx, dz) and the yaw that faces the road.
        for s, (dx, dz, yaw) in enumerate([(0, 1, 0), (1, 0, 90), (0, -1, 180), (-1, 0, -90)]):
            def at(out_m, along_m):
                # `out_m` from the block's centre towards this side, `along_m` along it.
                return cx + dx * out_m + dz * along_m, cz + dz * out_m - dx * along_m

            if (b + s) % 2 == 0:
                # The pole 1.3 m inside the pavement's edge, its arm reaching over the road.
                x, z = at(half - 0.2, 0)
                lamp = prop(f"Lamp{len(lamps) + 1}", x, z, "lamp_post", (0.5, 7, 2.2), (0.3, 0.32, 0.35, 1), yaw=yaw)
                lamp["components"].append(solid((0.4, 6, 0.4), (0, 3, -0.9)))
                lamps.append(lamp)
            for along in (-30 if (b + s) % 2 else 30,):
                kind, size, color = plants[(b * 4 + s + (along > 0)) % len(plants)]
                x, z = at(half - 10, along)
                trees.append(prop(f"Tree{len(trees) + 1}", x, z, kind, size, color, variant=b + s,
                                  solid_size=(0.8, 3, 0.8) if kind != "bush" else None))
            if s == b % 4 and b % 2 == 0:
                for along in (-12, -5):
                    x, z = at(half - 5.5, along)
                    c = PARKED[(b + int(along)) % len(PARKED)]
                    parked.append(prop(f"Parked{len(parked) + 1}", x, z, "car", (2, 1.5, 4.5), c, variant=b,
                                       yaw=yaw + 90, solid_size=(2, 1.5, 4.5)))
    # Traffic lights on two corners of every inner junction.
    for g in GRID[1:-1]:
        for h in GRID[1:-1]:
            for sx, sz, yaw in ((1, 1, 180), (-1, -1, 0)):
                lights.append(prop(f"TrafficLight{len(lights) + 1}", g + sx * (ROAD_W / 2 + 1.2),
                                   h + sz * (ROAD_W / 2 + 1.2), "traffic_light", (0.8, 5, 0.6), (0.2, 0.2, 0.22, 1),
                                   yaw=yaw, solid_size=(0.4, 4, 0.4)))
    return lamps + lights, trees, parked


# The world's edge: low walls the vehicles cannot pass, well beyond every level's site.
WORLD_EDGE = 492.0


def world_edge():
    e = WORLD_EDGE
    return obj("WorldEdge", children=[obj(name, wall_components(size), position=(x, 0, z))
                                      for name, (x, z), size in edge_walls(-e, -e, e, e)])


def city():
    roads = []
    for i, g in enumerate(GRID):
        roads.append(road_along_z(f"Avenue{i + 1}", g, -CITY_EDGE, CITY_EDGE))
        roads.append(road_along_x(f"Street{i + 1}", g, -CITY_EDGE, CITY_EDGE))
    traffic = []
    loops = [(-60, -60, 10), (60, 60, 9), (-180, 180, 11), (180, -180, 10), (60, -180, 8), (-60, 180, 12)]
    colors = [(0.8, 0.1, 0.1, 1), (0.1, 0.3, 0.8, 1), (0.9, 0.9, 0.9, 1), (0.1, 0.6, 0.2, 1),
              (0.9, 0.6, 0.1, 1), (0.3, 0.3, 0.3, 1)]
    # A car, a van or a bus on each loop, the model no larger than the car's old box.
    kinds = [("car", (2.0, 1.5, 4.5)), ("van", (2.0, 2.2, 5.0)), ("car", (2.0, 1.5, 4.5)),
             ("bus", (2.5, 3.0, 9.0)), ("car", (2.0, 1.5, 4.5)), ("van", (2.0, 2.2, 5.0))]
    lane = 3.5  # right-hand lane centre, metres from the road centre line
    for i, (cx, cz, speed) in enumerate(loops):
        # Clockwise round the block: the block is on the driver's right, so the inner lane is
        # the right-hand lane.
        x0, x1, z0, z1 = cx - 60 + lane, cx + 60 - lane, cz - 60 + lane, cz + 60 - lane
        points = [[x0, 0, z1], [x1, 0, z1], [x1, 0, z0], [x0, 0, z0]]
        spin = [(0.0, (0, 0.4, 0), (0, 0, 0)), (0.25, (0, 0.4, 0), (180, 0, 0)), (0.5, (0, 0.4, 0), (360, 0, 0))]
        traffic.append(obj(
            f"Car{i + 1}",
            [*model(kinds[i][0], kinds[i][1], colors[i], variant=i),
             {"type": "WaypointFollower", "speed": speed, "loop": True, "points": [vec(*p) for p in points]},
             # Reaches ahead of the car: a player vehicle in front of it makes it wait.
             trigger((3.0, 2.5, 12.0), (0, 1.25, 4.0)),
             {"type": "TrafficScript"}],
            # The model draws the wheels; their animator runs while the car drives.
            [obj("Wheels", [animator(spin, loop=True)], position=(0, 0.4, 0))],
            position=(x0, 0, cz), rotation=(0, 0, 0), tag="Traffic"))
    lights, trees, parked = street_dressing()
    return obj("City", children=[
        # The ground's collider has its top at road level; the vehicles drive on it.
        obj("Ground", [solid((GROUND, 1, GROUND), (0, -0.45, 0))], grass(), position=(0, -0.05, 0)),
        # Between the grass (y -0.05) and the roads (y 0); the markings lie on the roads.
        obj("Pavements", children=pavements(), position=(0, -0.03, 0)),
        obj("Roads", children=roads),
        obj("Markings", children=markings(), position=(0, 0.02, 0)),
        obj("Buildings", children=city_buildings()),
        obj("StreetLights", children=lights),
        obj("Trees", children=trees),
        obj("Parked", children=parked),
        obj("Traffic", children=traffic),
        world_edge(),
    ])


# ---- the ten levels ----------------------------------------------------------------------

class Level:
    def __init__(self, n, route, kind):
        self.n = n
        self.route = route
        self.kind = kind  # "loading", "unloading" or "swap"
        self.roads = []
        self.site = []
        self.volumes = []
        self.extra = []
        self.door = None
        self.end_d = route.length - 12.0

    @property
    def name(self):
        return f"Level{self.n + 1}"

    def gate_on_route(self, d_gate, tag):
        """A gate across the road at distance d_gate, opened by a volume 18 m before it."""
        (x, z), yaw = self.route.at(d_gate)
        self.set_door(x, z, yaw, ROAD_W - 1, rotate_local(yaw, -ROAD_W, 0))  # slides to the left verge
        self.volumes.append(volume("DoorTrigger", tag, self.route, d_gate - 18, (ROAD_W, 4, 6)))

    def set_door(self, x, z, yaw, width, slide=(0, 0), lift=0.0):
        """The level's door; its animator opens it by sliding it aside or rolling it up."""
        y = 2.0
        closed = (x, y, z)
        opened = (x + slide[0], y + lift, z + slide[1])
        self.door = obj("Door", [shape("box", (width, 4, 0.4), (0.55, 0.3, 0.1, 1)),
                                 animator([(0, closed, (0, yaw, 0)), (GATE_OPEN_SECONDS, opened, (0, yaw, 0))],
                                          enabled=False)],
                        position=closed, rotation=(0, yaw, 0))

    def build(self):
        (ex, ez), yaw = self.route.at(self.end_d)
        end_point = obj("EndPoint", children=[
            obj("EndTrigger", [trigger((12, 4, 8))], tag=END_TAGS[self.n]),
            # Pointing down at the place to stop, under a beacon seen from across the city.
            obj("Arrow", model("arrow", (2.5, 0.3, 3.5), TARGET), position=(0, 5, 0),
                rotation=(90, 0, 0)),
            obj("Beacon", model("beacon", (3, 60, 3), TARGET)),
        ], position=(ex, 0, ez), rotation=(0, yaw, 0))
        drop = obj("DropPoint", model("marker_ring", (9, 2, 9), TARGET), position=(ex, 0.02, ez))
        route_markers = obj("Route", children=[obj(f"P{i}", position=(x, 0, z))
                                               for i, (x, z) in enumerate(self.route.points)])
        children = [obj("Roads", children=self.roads), obj("Site", children=self.site), route_markers,
                    obj("Guide", children=self.turn_arrows())]
        children += self.extra + self.volumes + [self.door, end_point, drop]
        return obj(self.name, children=children, active=False)

    def turn_arrows(self):
        """Over every turn of the route, 30 m before it, a standing arrow pointing the way on: its
        broad side faces a driver coming up to the turn."""
        out = []
        pts = self.route.points
        for i in range(1, len(pts) - 1):
            (ax, az), (bx, bz), (cx, cz) = pts[i - 1], pts[i], pts[i + 1]
            before = min(30.0, abs(bx - ax) + abs(bz - az) - 5)
            d = math.hypot(bx - ax, bz - az)
            x, z = bx - (bx - ax) / d * before, bz - (bz - az) / d * before
            out.append(obj(f"Turn{i}", model("arrow", (0.9, 3, 4.5), TARGET, variant=1), position=(x, 5, z),
                           rotation=(0, yaw_of(cx - bx, cz - bz), 0)))
        return out

    def start_pose(self):
        (x, z), yaw = self.route.at(0)
        return obj(self.name, position=(x, 0, z), rotation=(0, yaw, 0))

    def end_pose(self):
        return self.route.at(self.end_d)


def levels():
    L = []

    # Level 1: a container to the terminal north-west of the city; the closing scene opens it.
    lv = Level(0, Route([(0, -180), (0, -120), (-120, -120), (-120, 300)]), "swap")
    lv.roads.append(road_along_z("Access", -120, CITY_EDGE - 1, 318))
    lv.site += [box("Stack1", (-146, 290), (12, 8, 30), (0.7, 0.2, 0.2, 1)),
                box("Stack2", (-94, 290), (12, 10, 30), (0.2, 0.4, 0.7, 1)),
                building("Office", (-150, 320), (16, 6, 10), "house", (0.8, 0.8, 0.75, 1), 1)]
    # The shed door beside the yard; no volume opens it in this level.
    lv.set_door(-142, 325, 90, 6, lift=3.8)
    L.append(lv)

    # Level 2: empty to the farm in the north, through the tunnel, over the bridge, past the cows.
    lv = Level(1, Route([(120, 180), (120, 240), (0, 240), (0, 470)]), "loading")
    lv.roads.append(road_along_z("Access", 0, CITY_EDGE - 1, 478))
    # Tunnel through the hill at z 265..295; its lights zone.
    tunnel_d0 = 60 + 120 + (265 - 240)
    lv.site += [box("TunnelWallWest", (-8.5, 280), (3, 7, 30), (0.4, 0.38, 0.35, 1)),
                box("TunnelWallEast", (8.5, 280), (3, 7, 30), (0.4, 0.38, 0.35, 1)),
                building("Barn", (-40, 455), (24, 12, 30), "house", (0.6, 0.15, 0.1, 1), 3),
                box("Silo", (30, 465), (8, 18, 8), (0.75, 0.75, 0.7, 1))]
    lv.extra += [obj("TunnelRoof", [shape("box", (20, 1, 30), (0.4, 0.38, 0.35, 1))], position=(0, 7.5, 280)),
                 water("River", -90, 310, 90, 340),
                 # Railings along the bridge, between the road and the water beside it.
                 guard("RailingWest", -7.4, 325, 0, 32), guard("RailingEast", 7.4, 325, 0, 32),
                 obj("Bridge", [shape("box", (12, 0.6, 32), (0.5, 0.5, 0.5, 1))], position=(0, -0.3, 325)),
                 obj("HayStack", [shape("box", (6, 3, 6), (0.85, 0.75, 0.3, 1))], position=(16, 1.5, 452))]
    lv.volumes += [volume("TunnelEntry", "L22", lv.route, tunnel_d0 + 3, (ROAD_W, 5, 6)),
                   volume("TunnelExit", "L23", lv.route, tunnel_d0 + 25, (ROAD_W, 5, 6)),
                   water_volume("WaterWest", "L2Water", -60, 310, -8, 340),
                   water_volume("WaterEast", "L2Water", 8, 310, 60, 340)]
    cow_d = 60 + 120 + (360 - 240)
    lv.volumes.append(volume("CowTrigger", "L2Cow", lv.route, cow_d, (ROAD_W, 4, 6)))
    (cx, cz), cyaw = lv.route.at(cow_d + 18)
    cows = [obj(f"Cow{i + 1}", [shape("box", (0.9, 1.4, 2.2), (0.9, 0.9, 0.85, 1))], position=(i * 2.5 - 5, 0.7,
                                                                                               (i % 2) * 3))
            for i in range(5)]
    lv.extra.append(obj("CowCrossing", children=[
        obj("Camera", [camera(1), animator([(0, (-9, 4, -16), (8, 20, 0)),
                                            (COW_SCENE_SECONDS, (-6, 3, -12), (6, 15, 0))])]),
        obj("Herd", [animator([(0, (-24, 0, 0), (0, 90, 0)), (COW_SCENE_SECONDS, (24, 0, 0), (0, 90, 0))])],
            cows),
    ], position=(cx, 0, cz), rotation=(0, cyaw, 0), active=False))
    lv.gate_on_route(60 + 120 + (425 - 240), DOOR_TAGS[1])
    L.append(lv)

    # Level 3: cargo to the port in the east; the quay edge and the pier's dead end are water.
    lv = Level(2, Route([(180, -120), (240, -120), (240, 0), (330, 0), (330, 50)]), "unloading")
    lv.end_d = lv.route.length - 10
    lv.roads += [road_along_x("Access", 0, CITY_EDGE - 1, 337), road_along_z("Quay", 330, -45, 65)]
    lv.extra += [water("Sea", 348, -200, 480, 200)]
    lv.site += [building("Warehouse", (304, 40), (28, 12, 40), "warehouse", (0.6, 0.62, 0.65, 1), 1),
                box("Crane", (345, 45), (4, 30, 4), (0.9, 0.7, 0.1, 1))]
    lv.set_door(318.2, 40, 90, 8, lift=3.8)  # the warehouse's roller door, not on the route
    # The pier's dead end is closed by a barrier with a chevron sign facing the way in.
    lv.extra += [guard("PierBarrier", 330, -44.5, 90, ROAD_W, kind="barrier"),
                 prop("PierSign", 330, -43.5, "chevron_sign", (3, 2.2, 0.3), (0.95, 0.8, 0.1, 1))]
    lv.volumes += [water_volume("QuayEdge", "L3Water", 348, -45, 362, 0),
                   obj("PierGap", [trigger((ROAD_W, 6, 14), (0, 0, 0))], position=(330, -1, -53), tag="L3Space")]
    L.append(lv)

    # Level 4: empty to the rail yard in the south; the tracks beside the road fail it.
    lv = Level(3, Route([(60, -240), (120, -240), (120, -420)]), "loading")
    lv.roads.append(road_along_z("Access", 120, -428, -CITY_EDGE + 1))
    lv.site += [box("Loader", (140, -412), (10, 9, 16), (0.3, 0.3, 0.35, 1)),
                building("Depot", (96, -400), (16, 8, 40), "warehouse", (0.55, 0.5, 0.45, 1), 2)]
    lv.extra += [obj("Railway", [shape("box", (6, 0.3, 100), (0.35, 0.25, 0.2, 1))], position=(143, 0.15, -311))]
    lv.extra += [guard(f"TrackFence{i + 1}", 136, -336 + 50 * i, 0, 50, kind="fence") for i in range(2)]
    lv.volumes.append(obj("Tracks", [trigger((6, 3, 100))], position=(143, 0, -311), tag="L4T"))
    lv.gate_on_route(60 + 140, DOOR_TAGS[3])
    L.append(lv)

    # Level 5: cargo to the lakeside depot in the west.
    lv = Level(4, Route([(-60, 120), (-400, 120)]), "unloading")
    lv.roads.append(road_along_x("Access", 120, -408, -CITY_EDGE + 1))
    lv.extra.append(water("Lake", -340, 40, -270, 106))
    lv.site += [building("Depot", (-392, 150), (30, 10, 20), "warehouse", (0.65, 0.6, 0.5, 1), 2)]
    lv.volumes.append(water_volume("LakeShore", "L5Water", -340, 40, -270, 106))
    lv.gate_on_route(370 - 60, DOOR_TAGS[4])  # x = -370
    L.append(lv)

    # Level 6: empty to the sawmill in the north-east, past the pond.
    lv = Level(5, Route([(180, 120), (240, 120), (240, 430)]), "loading")
    lv.roads.append(road_along_z("Access", 240, CITY_EDGE - 1, 438))
    lv.extra.append(water("Pond", 255, 290, 305, 350))
    lv.site += [building("Sawmill", (270, 420), (26, 10, 30), "warehouse", (0.5, 0.35, 0.2, 1), 3),
                box("LogPile", (214, 418), (10, 4, 14), (0.45, 0.3, 0.15, 1))]
    lv.volumes.append(water_volume("PondEdge", "L6WaterTrigger", 255, 290, 305, 350))
    lv.gate_on_route(60 + (390 - 120), DOOR_TAGS[5])
    L.append(lv)

    # Level 7: cargo to the warehouse in the south-west.
    lv = Level(6, Route([(-180, 0), (-240, 0), (-240, -430)]), "unloading")
    lv.roads.append(road_along_z("Access", -240, -438, -CITY_EDGE + 1))
    lv.site += [building("Warehouse", (-270, -415), (30, 12, 36), "warehouse", (0.6, 0.6, 0.62, 1), 1)]
    lv.gate_on_route(60 + 390, DOOR_TAGS[6])
    L.append(lv)

    # Level 8: empty to the brickworks in the west.
    lv = Level(7, Route([(-120, -60), (-120, -120), (-400, -120)]), "loading")
    lv.roads.append(road_along_x("Access", -120, -408, -CITY_EDGE + 1))
    lv.site += [building("Kiln", (-390, -150), (20, 14, 20), "building", (0.6, 0.3, 0.2, 1), 5),
                box("Chimney", (-372, -152), (3, 25, 3), (0.5, 0.25, 0.2, 1))]
    lv.gate_on_route(60 + 250, DOOR_TAGS[7])
    L.append(lv)

    # Level 9: cargo to the market hall in the east.
    lv = Level(8, Route([(120, -180), (120, -240), (400, -240)]), "unloading")
    lv.roads.append(road_along_x("Access", -240, CITY_EDGE - 1, 408))
    lv.site += [building("MarketHall", (392, -270), (30, 10, 24), "warehouse", (0.8, 0.7, 0.5, 1), 4)]
    lv.gate_on_route(60 + 250, DOOR_TAGS[8])
    L.append(lv)

    # Level 10: pick up the generator at the roadside, then take it to the construction site.
    lv = Level(9, Route([(-180, 240), (400, 240)]), "unloading")
    lv.roads.append(road_along_x("Access", 240, CITY_EDGE - 1, 408))
    lv.site += [building("SiteCabin", (392, 270), (12, 4, 6), "house", (0.9, 0.8, 0.2, 1), 2)]
    gen_d = 60 + 180  # x = 60
    (gx, gz), gyaw = lv.route.at(gen_d)
    lv.volumes.append(obj("GeneratorPoint", children=[obj("GeneratorTrigger", [trigger((12, 4, 8))],
                                                          tag="GeneratorTrigger")],
                          position=(gx, 0, gz), rotation=(0, gyaw, 0)))
    # The generator waits on the south verge, on the driver's right.
    lv.extra.append(obj("Generator", [shape("box", (2.2, 2.0, 3.5), (0.2, 0.55, 0.25, 1))],
                        position=(gx, 1.0, gz - 13)))
    lv.extra.append(obj("GeneratorLoading", children=[
        obj("Camera", [camera(1), animator([(0, (-20, 8, -12), (15, 60, 0)),
                                            (GENERATOR_SCENE_SECONDS, (-16, 6, 10), (12, 120, 0))])]),
        obj("Crane", [shape("box", (3, 14, 3), (0.9, 0.7, 0.1, 1))], position=(18, 7, 0)),
        obj("Hook", [animator([(0, (13, 2, 0), (0, 0, 0)), (3, (13, 6, 0), (0, 0, 0)), (6, (0, 6, 0), (0, 0, 0)),
                               (GENERATOR_SCENE_SECONDS, (0, 3, 0), (0, 0, 0))]),
                     shape("box", (2.2, 2.0, 3.5), (0.2, 0.55, 0.25, 1))]),
    ], position=(gx, 0, gz), rotation=(0, gyaw, 0), active=False))
    lv.gate_on_route(180 + 370, DOOR_TAGS[9])
    L.append(lv)
    return L


# ---- closing scenes, unload items, vehicles ----------------------------------------------

def closing_scene(lv):
    (x, z), yaw = lv.end_pose()
    t = CLOSING_SCENE_SECONDS[lv.n]
    cam = [(0, (-14, 7, -18), (14, 38, 0)), (t / 2, (-18, 6, 4), (10, 100, 0)), (t, (12, 5, 14), (8, 220, 0))]
    if lv.kind == "unloading":
        lift = [(0, (3, 0, 0), (0, -90, 0)), (t * 0.6, (3, 0, 0), (0, -90, 0)), (t, (12, 0, 6), (0, -60, 0))]
    else:
        lift = [(0, (12, 0, 6), (0, -60, 0)), (t * 0.6, (3, 0, 0), (0, -90, 0)), (t, (3, 0, 0), (0, -90, 0))]
    return obj(f"{lv.name}End", children=[
        obj("Camera", [camera(1), animator(cam)]),
        obj("Forklift", [animator(lift), shape("box", (1.6, 2.2, 3.0), (0.95, 0.6, 0.05, 1))]),
    ], position=(x, 0, z), rotation=(0, yaw, 0), active=False)


def unload_item(lv):
    (x, z), yaw = lv.end_pose()
    # The cargo set down on the driver's right of the stopped vehicle.
    ox, oz = rotate_local(yaw, 10, 0)
    comps = [shape("box", (3, 2, 5), (0.6, 0.45, 0.25, 1))] if lv.kind == "unloading" else None
    return obj(lv.name, comps, position=(x + ox, 1 if comps else 0, z + oz), rotation=(0, yaw, 0), active=False)


def vehicle(i):
    kind, paint = VEHICLE_LOOKS[i]
    cargo = []
    for n, name in enumerate(CARGO_NAMES):
        if n == 0:
            # Level 1's container, shut, then open at the end of the delivery: a little wider and
            # longer than the box truck's box, so that it is seen to enclose it rather than poke
            # through its roof.
            container = (2.6, 2.6, 6.7)
            cargo.append(obj(name, children=[
                obj("Closed", [shape("box", container, (0.7, 0.2, 0.2, 1))]),
                obj("Open", [shape("box", container, (0.9, 0.6, 0.5, 1))], active=False),
            ], position=(0, 2.9, -1), active=False))
        else:
            cargo.append(obj(name, [shape("box", (2.3, 1.6, 5.5), (0.5 + n * 0.04, 0.4, 0.3, 1))],
                             position=(0, 2.4, -1), active=False))
    children = cargo + [
        obj("Headlights", [shape("box", (2.2, 0.3, 0.1), (1, 1, 0.8, 1))], position=(0, 1.2, 4.3), active=False),
        # The model draws the cab and the wheels; the objects stay where the scripts count children.
        obj("Cab", position=(0, 2.3, 3.0)),
        obj("Wheels", position=(0, 0.5, 0)),
    ]
    body = (2.5, 3.4, 8.5)  # the model fills the collider's box, so what it shows is what collides
    return obj(VEHICLE_NAMES[i], [
        *model(kind, body, paint),
        {"type": "DrivingController", "max_speed": GamePlayLowSpeed},
        {"type": "RigidBody", "mass": 9000 + 1500 * i, "drag": 0.05},
        {"type": "BoxCollider", "is_trigger": False, "size": vec(*body), "center": [0, 1.7, 0]},
        {"type": "PlayerScript", "gameplay": GAMEPLAY},
    ], children, position=(i * 8 - 12, 0, -480), tag="Player1" if i < 2 else "Player2", active=False)


GamePlayLowSpeed = 20  # the speed lever starts low: HandleHigh shown, HandleLow hidden
# One vehicle for every position of the main menu's garage, in its order.
VEHICLE_NAMES = ["Truck", "Tipper", "Tanker", "RoadTrain"]
VEHICLES = len(VEHICLE_NAMES)


def canvas():
    black = (0, 0, 0, 1)
    schemes = {"SteeringButton": 0, "TouchButton": 1, "TiltButton": 2}

    def panel(name, title, buttons, with_rectangle, color=(0.05, 0.08, 0.12, 0.92)):
        """A title over a column of buttons on a backdrop over the screen; beside the rectangle
        when the game shows it with the panel, in the middle otherwise."""
        x = 150 if with_rectangle else 0
        kids = [text("Title", title, centred(x - 150, -112, x + 150, -76), 26)]
        for j, (bname, label, method) in enumerate(buttons):
            y = -68 + j * 52
            extra = [choice(schemes[bname])] if bname in schemes else []
            kids.append(button(bname, label, centred(x - 120, y, x + 120, y + 44), method, 18, extra=extra))
        return obj(name, [image(full_screen(), color)], kids, active=False)

    def fade(name):
        return obj(name, [image(full_screen(), black)], active=False)

    # The driving controller draws its wheel or arrows bottom left and its pedals bottom right,
    # 160 dp across and 128 dp up from the corner; these buttons stand in a row above the pedals.
    controls = obj("Controllerbtn", [{"type": "DrivingControls"}], children=[
        button("Horn", "Horn", at(1, 1, -80, -188, -16, -140), "Hornbtn"),
        obj("SpeedBtnPanel", children=[
            button("HandleHigh", "High", at(1, 1, -160, -188, -96, -140), "HighSpeed"),
            button("HandleLow", "Low", at(1, 1, -160, -188, -96, -140), "LowSpeed", active=False),
        ]),
    ])
    hud = obj("HUD", children=[
        button("PauseButton", "Pause", at(1, 0, -84, 58, -8, 98), "dely", 15),
        button("SettingsButton", "Settings", at(1, 0, -180, 58, -92, 98), "Settingbtn", 15),
    ])
    # Later children draw over earlier ones: the fades lie under the panels, the wait panel on top,
    # opaque, so that the panel it replaces does not show through.
    return obj("Canvas", children=[
        controls,
        hud,
        fade("FadePanel"),
        fade("FadePanelLoading"),
        fade("FadePanelUnload"),
        panel("SettingPanel", "Controls", [("SteeringButton", "Steering wheel", "Steering"),
                                           ("TouchButton", "Buttons", "Touch"), ("TiltButton", "Tilt", "tilt"),
                                           ("SaveButton", "Save", "SettingPanSavebtn")], False),
        panel("PausePanel", "Paused", [("ResumeButton", "Resume", "Resumebtn"), ("RestartButton", "Restart", "Reply"),
                                       ("HomeButton", "Home", "Home"), ("LevelsButton", "Levels", "Levels")], True),
        panel("LevelEndPanel", "Level Complete", [("NextButton", "Next", "NextLevel"),
                                                  ("RestartButton", "Restart", "Reply"),
                                                  ("HomeButton", "Home", "Home"),
                                                  ("LevelsButton", "Levels", "Levels")], True),
        panel("LvlFailPan", "Level Failed", [("RestartButton", "Restart", "Reply"), ("HomeButton", "Home", "Home"),
                                             ("LevelsButton", "Levels", "Levels")], True),
        obj("LoadPan", [image(full_screen(), black)], [text("Label", "Loading...", beside(0, -18, 300, 18), 22)],
            active=False),
    ])


def scene():
    lv = levels()
    n = len(lv)
    gameplay = {
        "type": "GamePlay",
        "LvlFailPan": "Canvas/LvlFailPan",
        "LevelEndPanel": "Canvas/LevelEndPanel",
        "VehicleCam": "VehicleCam",
        "City": "Templates/City",
        "SpeedBtnPanel": "Canvas/Controllerbtn/SpeedBtnPanel",
        "FadePanelLoading": "Canvas/FadePanelLoading",
        "Controllerbtn": "Canvas/Controllerbtn",
        "SettingPanel": "Canvas/SettingPanel",
        "PausePanel": "Canvas/PausePanel",
        "HandleHigh": "Canvas/Controllerbtn/SpeedBtnPanel/HandleHigh",
        "HandleLow": "Canvas/Controllerbtn/SpeedBtnPanel/HandleLow",
        "FadePanelUnload": "Canvas/FadePanelUnload",
        "FadePanel": "Canvas/FadePanel",
        "L2CAnim": "Levels/Level2/CowCrossing",
        "CamAnimLoad": "Levels/Level10/GeneratorLoading",
        "generator": "Levels/Level10/Generator",
        "LoadPan": "Canvas/LoadPan",
        "player": [f"Vehicles/{name}" for name in VEHICLE_NAMES],
        "pos": [f"SpawnPoints/{l.name}" for l in lv],
        "levels": [f"Levels/{l.name}" for l in lv],
        "DropPoint": [f"Levels/{l.name}/DropPoint" for l in lv],
        "LvlEndAnim": [f"EndScenes/{l.name}End" for l in lv],
        "DoorTrig": [f"Levels/{l.name}/Door" for l in lv],
        "UnloadItem": [f"UnloadItems/{l.name}" for l in lv],
        "Gameaudio": "GameManager/Horn",
    }
    assert n == 10
    (sx, sz), syaw = lv[0].route.at(0)
    cam_offset = rotate_local(syaw, 0, -14)
    objects = [
        obj(GAMEPLAY, [gameplay], [obj("Horn", [{"type": "AudioSource", "clip": "horn", "clip_length": 1.2}])]),
        obj("VehicleCam", [camera(0), {"type": "VehicleCamera"}], position=(sx + cam_offset[0], 6, sz + cam_offset[1]),
            rotation=(12, syaw, 0)),
        obj("Templates", children=[city()], active=False),
        obj("Levels", children=[l.build() for l in lv]),
        obj("SpawnPoints", children=[l.start_pose() for l in lv]),
        obj("EndScenes", children=[closing_scene(l) for l in lv]),
        obj("UnloadItems", children=[unload_item(l) for l in lv]),
        obj("Vehicles", children=[vehicle(i) for i in range(VEHICLES)]),
        canvas(),
    ]
    return {"objects": objects}


def main():
    generated.run(lambda: {"assets/scenes/GamePlaySecne.json": json.dumps(scene(), indent=1) + "\n"},
                  "Writes assets/scenes/GamePlaySecne.json, the cargo-mode level scene.")


if __name__ == "__main__":
    main()

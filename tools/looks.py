"""What the scene generators share about how things look: the procedural models an object shows
(see render/models) and the paint of the garage's vehicles, which the garage, the cargo levels and
mode 2 show alike.
"""

# Until every window draws models, an object with a model also carries a plain shape in its place,
# the model's box as a box, a flat as a plane. A window that draws models draws the model instead.
FALLBACK_SHAPES = True


def _r(v):
    return round(float(v), 3)


def _v(vals):
    return [_r(v) for v in vals]


def model(kind, size, color, variant=0, fallback="box"):
    """The components that show a procedural model standing on the object's origin, `size` metres
    across, high and long. The fallback box is centred on the origin and twice the model's height:
    its half above the ground is the model's box."""
    m = {"type": "Model", "kind": kind, "size": _v(size), "color": _v(color)}
    if variant:
        m["variant"] = int(variant)
    if not FALLBACK_SHAPES or fallback is None:
        return [m]
    if fallback == "plane":
        return [m, {"type": "Shape", "kind": "plane", "size": _v((size[0], 0, size[2])), "color": _v(color)}]
    if fallback == "disc":  # a round mark on the ground
        return [m, {"type": "Shape", "kind": "cylinder", "size": _v((size[0], 0.05, size[2])), "color": _v(color)}]
    return [m, {"type": "Shape", "kind": fallback, "size": _v((size[0], 2 * size[1], size[2])), "color": _v(color)}]


# The garage's vehicles in its order: the model each is and its paint.
VEHICLE_LOOKS = [
    ("box_truck", (0.85, 0.2, 0.15, 1)),
    ("tipper", (0.95, 0.75, 0.1, 1)),
    ("tanker", (0.15, 0.35, 0.75, 1)),
    ("road_train", (0.2, 0.55, 0.3, 1)),
]


# The edge of a level: four low walls, seen and solid, that keep a vehicle in.
EDGE_WALL = (2.0, 1.0, (0.55, 0.52, 0.48, 1))  # m high, m thick, stone


def edge_walls(x0, z0, x1, z1):
    """The four walls round [x0, x1] x [z0, z1] as (name, centre (x, z), size) rows."""
    h, t, _ = EDGE_WALL
    return [("WallNorth", ((x0 + x1) / 2, z1), (x1 - x0 + t, h, t)),
            ("WallSouth", ((x0 + x1) / 2, z0), (x1 - x0 + t, h, t)),
            ("WallEast", (x1, (z0 + z1) / 2), (t, h, z1 - z0 + t)),
            ("WallWest", (x0, (z0 + z1) / 2), (t, h, z1 - z0 + t))]


def wall_components(size):
    """A wall's box, seen and solid alike, standing on its object's origin."""
    return [{"type": "Shape", "kind": "box", "size": _v(size), "color": _v(EDGE_WALL[2])},
            {"type": "BoxCollider", "center": _v((0, size[1] / 2, 0)), "size": _v(size)}]


RAIL_PIECE = 6.0  # m of barrier or fence a model: the models are panels a few metres long


def rail_pieces(kind, length, height, color):
    """The models of a run of barrier or fence `length` m long along the parent's z, as
    (name, local z, components) rows: each model's panel runs along its own x."""
    n = max(1, round(length / RAIL_PIECE))
    piece = length / n
    return [(f"Piece{k + 1}", -length / 2 + (k + 0.5) * piece, model(kind, (piece, height, 0.3), color))
            for k in range(n)]

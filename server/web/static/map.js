// The station map: a base layer (the configured tiles, or the offline land and coast), one marker per
// tank, and the functions the client calls.
(function () {
  'use strict';

  // Settings of the base layer, written by the server (/map-settings.js); none means the offline layer.
  var SETTINGS = window.VELK_MAP_SETTINGS || {};
  var DATUMS = { wgs84: gcoord.WGS84, gcj02: gcoord.GCJ02, bd09: gcoord.BD09 };
  // Positions the client sends are in the map service's datum.
  var markerDatum = DATUMS[SETTINGS.mapDatum] ? SETTINGS.mapDatum : 'bd09';
  var baseDatum = 'wgs84'; // datum of the layer drawn now
  var SEA = '#b5d0e6', LAND = '#f3f0e8', COAST = '#8fa9bf';

  // Cities (WGS-84) for SetCenter, and the names drawn on the offline layer.
  var CITIES = {
    '宁波': [29.870, 121.550], '杭州': [30.274, 120.155], '上海': [31.230, 121.474], '绍兴': [30.000, 120.580],
    '台州': [28.656, 121.421], '舟山': [29.985, 122.207], '温州': [27.994, 120.699], '嘉兴': [30.746, 120.756],
    '湖州': [30.894, 120.088], '金华': [29.079, 119.647], '苏州': [31.299, 120.585], '南京': [32.060, 118.797],
    '北京': [39.915, 116.404]
  };
  var TOWNS = {
    '北仑': [29.900, 121.845], '镇海': [29.950, 121.716], '奉化': [29.655, 121.410], '余姚': [30.037, 121.155],
    '慈溪': [30.170, 121.266], '宁海': [29.288, 121.430], '象山': [29.476, 121.869]
  };

  function toBase(lng, lat, from) {
    if (from === baseDatum) { return [lng, lat]; }
    return gcoord.transform([lng, lat], DATUMS[from], DATUMS[baseDatum]);
  }

  var tileUrl = /^https?:\/\/.+/.test(SETTINGS.tileUrl || '') ? SETTINGS.tileUrl : '';
  var maxZoom = tileUrl && SETTINGS.maxZoom > 0 ? SETTINGS.maxZoom : 18;
  var map = L.map('map', { zoomControl: true, attributionControl: false, minZoom: 4, maxZoom: maxZoom })
    .setView(CITIES['宁波'], 11);
  var attribution = L.control.attribution({ prefix: false }).addTo(map);

  // A one-line note over the map (a base layer that failed).
  function showNote(text) {
    var note = document.getElementById('base-note');
    if (!note) {
      note = document.createElement('div');
      note.id = 'base-note';
      map.getContainer().appendChild(note);
    }
    note.textContent = text;
  }

  // Offline: land and coast from Natural Earth (1:10m), cut to the region around China so the page
  // keeps a small part of the world's outline in memory, and the names of the nearby cities.
  var BOX = { w: 70, e: 150, s: -12, n: 56 };
  var offline = { layer: null, places: null, state: 'off' };

  function clipRing(ring) {
    var edges = [
      function (p) { return p[0] >= BOX.w; }, function (p) { return p[0] <= BOX.e; },
      function (p) { return p[1] >= BOX.s; }, function (p) { return p[1] <= BOX.n; }
    ];
    var cut = [
      function (a, b) { return cross(a, b, 0, BOX.w); }, function (a, b) { return cross(a, b, 0, BOX.e); },
      function (a, b) { return cross(a, b, 1, BOX.s); }, function (a, b) { return cross(a, b, 1, BOX.n); }
    ];
    var out = ring;
    for (var e = 0; e < 4 && out.length; e++) {
      var input = out;
      out = [];
      for (var i = 0; i < input.length; i++) {
        var cur = input[i], prev = input[(i + input.length - 1) % input.length];
        var inCur = edges[e](cur), inPrev = edges[e](prev);
        if (inCur) {
          if (!inPrev) { out.push(cut[e](prev, cur)); }
          out.push(cur);
        } else if (inPrev) {
          out.push(cut[e](prev, cur));
        }
      }
    }
    return out;
  }

  function cross(a, b, axis, value) {
    var t = (value - a[axis]) / (b[axis] - a[axis]);
    return axis === 0 ? [value, a[1] + t * (b[1] - a[1])] : [a[0] + t * (b[0] - a[0]), value];
  }

  function regionOf(land) {
    var polygons = [];
    land.features.forEach(function (f) {
      var g = f.geometry;
      var list = g.type === 'Polygon' ? [g.coordinates] : g.type === 'MultiPolygon' ? g.coordinates : [];
      list.forEach(function (poly) {
        var rings = poly.map(clipRing).filter(function (r) { return r.length >= 3; });
        if (rings.length) { polygons.push(rings); }
      });
    });
    return { type: 'MultiPolygon', coordinates: polygons };
  }

  function placeLabels() {
    var group = L.layerGroup();
    function add(name, at, town) {
      L.circleMarker(at, { radius: town ? 2 : 3, color: '#6b7b8c', weight: 1, fillColor: '#ffffff', fillOpacity: 1,
                           interactive: false })
        .bindTooltip(name, { permanent: true, direction: 'right', className: town ? 'place-label town' : 'place-label',
                             interactive: false })
        .addTo(group);
    }
    Object.keys(CITIES).forEach(function (name) { add(name, CITIES[name], false); });
    Object.keys(TOWNS).forEach(function (name) { add(name, TOWNS[name], true); });
    return group;
  }

  function startOffline() {
    baseDatum = 'wgs84';
    map.getContainer().style.background = SEA;
    attribution.addAttribution('Natural Earth');
    offline.places = placeLabels().addTo(map);
    offline.state = 'loading';
    fetch('/atlas/land-10m.json').then(function (reply) {
      if (!reply.ok) { throw new Error(String(reply.status)); }
      return reply.json();
    }).then(function (topology) {
      var land = topojson.feature(topology, topology.objects.land);
      var features = land.type === 'FeatureCollection' ? land : { features: [land] };
      offline.layer = L.geoJSON(regionOf(features), {
        renderer: L.canvas({ padding: 0.5 }), interactive: false,
        style: { color: COAST, weight: 1, fillColor: LAND, fillOpacity: 1 }
      }).addTo(map);
      offline.layer.bringToBack();
      offline.state = 'drawn';
    }).catch(function () {
      offline.state = 'failed';
      showNote('离线底图数据无法读取');
    });
  }

  // Online: the tiles named in the settings. A source that gives no tile at all (offline, refused,
  // silent) is replaced by the offline layer; a missing tile here and there is left as it is.
  var tiles = { layer: null, loaded: 0, state: 'off', timer: 0 };

  function fallBack() {
    if (tiles.state !== 'loading') { return; }
    tiles.state = 'failed';
    window.clearTimeout(tiles.timer);
    map.removeLayer(tiles.layer); // its credit line goes with it
    map.setMaxZoom(18);
    startOffline();
    replaceMarkers();
    showNote('底图服务无法访问，已改用离线底图');
  }

  function startTiles() {
    baseDatum = DATUMS[SETTINGS.tileDatum] ? SETTINGS.tileDatum : 'wgs84';
    var options = { maxZoom: maxZoom, attribution: SETTINGS.attribution || '' };
    if (SETTINGS.subdomains) { options.subdomains = SETTINGS.subdomains; }
    tiles.layer = L.tileLayer(tileUrl, options);
    tiles.state = 'loading';
    tiles.layer.on('tileload', function () {
      tiles.loaded++;
      if (tiles.state === 'loading') {
        tiles.state = 'drawn';
        window.clearTimeout(tiles.timer);
      }
    });
    tiles.layer.on('load', function () { if (!tiles.loaded) { fallBack(); } });
    tiles.timer = window.setTimeout(function () { if (!tiles.loaded) { fallBack(); } }, 20000);
    tiles.layer.addTo(map);
  }

  // One entry per tank, found by its GPS ID; an update changes the entry's marker in place (position,
  // picture, texts), so a periodic refresh creates no new markers, popups or listeners.
  var markers = {};   // key (label + weight, as the client's node text) -> entry
  var byGps = {};     // GPS ID -> entry
  var slots = {};     // position key -> markers placed there
  var STORE = 'velk.markers';

  function escapeHtml(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  // The client sends markup of its own (<p>, <code>, <br>); everything else is shown as text.
  function safeMarkup(text) {
    return escapeHtml(text).replace(/&lt;(\/?)(p|code|br|\/br)((?: style=&#39;[^&<>]*&#39;)?)\s*\/?&gt;/gi,
      function (all, slash, tag, style) {
        if (tag.toLowerCase() === '/br') { return '<br>'; }
        return '<' + slash + tag + style.replace(/&#39;/g, "'") + '>';
      });
  }

  function gpsOf(info) {
    var m = /GPS编号\s*：\s*([^<\s]+)/.exec(info || '');
    return m ? m[1] : '';
  }

  // The tree names a tank "name(weight kg)"; the client removes markers by that text.
  function keyOf(label, weight) {
    return label + '(' + weight + 'kg)';
  }

  function save() {
    try {
      var all = [];
      for (var k in markers) { all.push(markers[k].args); }
      window.sessionStorage.setItem(STORE, JSON.stringify(all));
    } catch (e) { /* storage may be off */ }
  }

  // Tanks at one site share a position: the k-th one there is set on a small ring around it.
  function spread(lat, lng, slot) {
    var k = slots[slot] || 0;
    slots[slot] = k + 1;
    if (k === 0) { return [lat, lng]; }
    var ring = 1 + Math.floor((k - 1) / 8);
    var angle = ((k - 1) % 8) * Math.PI / 4 + ring * 0.4;
    var r = 0.00035 * ring;
    return [lat + r * Math.sin(angle), lng + r * Math.cos(angle) / Math.cos(lat * Math.PI / 180)];
  }

  // The entry's place on the base layer drawn now; true when it changed.
  function place(entry) {
    var p = toBase(entry.lng, entry.lat, markerDatum);
    var slot = p[1].toFixed(4) + ',' + p[0].toFixed(4);
    if (entry.slot === slot) { return false; }
    releaseSlot(entry);
    entry.slot = slot;
    entry.at = spread(p[1], p[0], slot);
    return true;
  }

  // Another base layer took over: every marker moves to its datum.
  function replaceMarkers() {
    slots = {};
    for (var k in markers) {
      var entry = markers[k];
      if (!entry.marker || !map.hasLayer(entry.marker)) { continue; }
      entry.slot = '';
      place(entry);
      entry.marker.setLatLng(entry.at);
    }
  }

  function releaseSlot(entry) {
    if (!entry.slot) { return; }
    var left = (slots[entry.slot] || 1) - 1;
    if (left > 0) { slots[entry.slot] = left; } else { delete slots[entry.slot]; }
    entry.slot = '';
  }

  function removeEntry(entry) {
    if (entry.marker) {
      map.removeLayer(entry.marker);
      entry.marker.off();
      entry.marker.unbindTooltip();
      entry.marker.unbindPopup();
      entry.marker = null;
    }
    releaseSlot(entry);
    if (markers[entry.key] === entry) { delete markers[entry.key]; }
    if (entry.gps && byGps[entry.gps] === entry) { delete byGps[entry.gps]; }
  }

  function removeKey(key) {
    if (markers[key]) { removeEntry(markers[key]); }
  }

  // The client removes a tank's marker by its old name just before it sends the tank again: a
  // removed marker stays a moment, so that update can take it over instead of building a new one.
  var doomed = [];
  var sweepTimer = 0;

  function sweep() {
    sweepTimer = 0;
    var list = doomed;
    doomed = [];
    list.forEach(function (entry) { if (entry.doomed) { removeEntry(entry); } });
  }

  function doom(entry) {
    if (markers[entry.key] === entry) { delete markers[entry.key]; }
    if (!entry.gps) { removeEntry(entry); return; }
    entry.doomed = true;
    doomed.push(entry);
    if (!sweepTimer) { sweepTimer = window.setTimeout(sweep, 1000); }
  }

  function actionLinks(gps) {
    if (!gps) { return ''; }
    var items = [['5', '砂浆罐详情'], ['1', '标定'], ['2', '置零'], ['3', '参数还原'], ['4', '锁键盘']];
    return '<div class="tank-actions">' + items.map(function (it) {
      return '<a data-code="' + it[0] + '" data-gps="' + escapeHtml(gps) + '">' + it[1] + '</a>';
    }).join('') + '</div>';
  }

  // The label's text and the info window are made from the entry's newest data when they open, not
  // at every update: a station's periodic refresh then leaves almost nothing behind for the page's
  // engine to collect, and an open one is redrawn only when its data changed.
  function tipOf(entry) {
    var a = entry.args;
    return safeMarkup(a[2].split('</br>').pop() + ' ' + a[3]);
  }

  function popupOf(entry) {
    return safeMarkup(entry.args[5]) + actionLinks(entry.gps);
  }

  function sameArgs(a, b) {
    if (!a || !b || a.length !== b.length) { return false; }
    for (var i = 0; i < a.length; i++) { if (a[i] !== b[i]) { return false; } }
    return true;
  }

  // args: lng, lat, label, weight, icon, info (the info window's title and lines with their markup).
  function addMarker(args) {
    var lng = parseFloat(args[0]), lat = parseFloat(args[1]);
    var label = args[2], weight = args[3], icon = args[4], info = args[5];
    var gps = gpsOf(info);
    var key = keyOf(label, weight);
    var entry = gps ? byGps[gps] : markers[key];
    if (markers[key] && markers[key] !== entry) { removeEntry(markers[key]); }
    if (!entry) {
      entry = { marker: null, gps: gps, key: key, args: args, slot: '', at: null };
    } else if (entry.key !== key && markers[entry.key] === entry) {
      delete markers[entry.key];
    }
    var before = entry.args;
    entry.doomed = false;
    entry.key = key;
    entry.args = args;
    markers[key] = entry;
    if (gps) { byGps[gps] = entry; }

    if (!isFinite(lng) || !isFinite(lat) || (lng === -1 && lat === -1)) {
      if (entry.marker) { map.removeLayer(entry.marker); }
      releaseSlot(entry);
      return;
    }
    // The same data again: the marker already shows it.
    if (entry.marker && before !== args && sameArgs(before, args) && map.hasLayer(entry.marker)) { return; }
    var iconName = /^\d{1,2}\.gif$/.test(icon) ? icon : '15.gif';
    var title = label.replace(/<\/?br>/gi, ' ');
    entry.lng = lng;
    entry.lat = lat;
    var moved = place(entry);
    if (!entry.marker) {
      entry.iconName = iconName;
      entry.marker = L.marker(entry.at, {
        icon: L.icon({ iconUrl: '/icons/' + iconName, iconSize: [24, 34], iconAnchor: [12, 33], popupAnchor: [0, -30] }),
        title: title
      });
      entry.marker.bindTooltip(function () { return tipOf(entry); },
        { permanent: false, direction: 'top', className: 'tank-label', offset: [0, -30] });
      entry.marker.bindPopup(function () { return popupOf(entry); }, { maxWidth: 320 });
    } else {
      var m = entry.marker;
      if (entry.iconName !== iconName) {
        entry.iconName = iconName;
        m.setIcon(L.icon({ iconUrl: '/icons/' + iconName, iconSize: [24, 34], iconAnchor: [12, 33], popupAnchor: [0, -30] }));
      }
      if (m.options.title !== title) {
        m.options.title = title;
        if (m.getElement()) { m.getElement().title = title; }
      }
      if (moved) { m.setLatLng(entry.at); }
      var changed = !before || before[2] !== label || before[3] !== weight || before[5] !== info;
      if (changed && m.isTooltipOpen()) { m.getTooltip().update(); }
      if (changed && m.isPopupOpen()) { m.getPopup().update(); }
    }
    if (!map.hasLayer(entry.marker)) { entry.marker.addTo(map); }
  }

  // The page asks the client for a window: the value is the request type, a comma and the GPS ID,
  // read by the client after the page has loaded again. One listener serves every popup.
  map.getContainer().addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('.tank-actions a') : null;
    if (!a) { return; }
    var code = a.getAttribute('data-code') + ',' + a.getAttribute('data-gps');
    save();
    window.location.href = '/index.html?code=' + encodeURIComponent(code) + '&t1=' + Date.now();
  });

  window.clear = function () {
    for (var k in markers) { removeKey(k); }
    sweep();
    markers = {};
    byGps = {};
    slots = {};
  };

  window.deletePoint = function (label) {
    if (markers[String(label)]) { doom(markers[String(label)]); }
    var prefix = String(label) + '(';
    for (var k in markers) {
      if (k.indexOf(prefix) === 0) { doom(markers[k]); }
    }
  };

  window.SetCenter = function (city) {
    var c = CITIES[String(city).trim()];
    if (c) {
      var p = toBase(c[1], c[0], 'wgs84');
      map.setView([p[1], p[0]], map.getZoom() < 10 ? 11 : map.getZoom());
    }
  };

  window.CenterPoint = function (lng, lat, level) {
    lng = Number(lng); lat = Number(lat); level = parseInt(level, 10);
    if (!isFinite(lng) || !isFinite(lat)) { return; }
    var p = toBase(lng, lat, markerDatum);
    map.setView([p[1], p[0]], isFinite(level) && level > 0 ? level : map.getZoom());
  };

  // Six arguments: the sixth holds the title and the lines of the info window together.
  window.tanks = function (lng, lat, label, weight, icon, info) {
    addMarker([String(lng), String(lat), String(label), String(weight), String(icon), String(info)]);
  };

  // The client sends the calls of one update together: a JSON list of [name, args...] entries, run
  // in order. Only the functions above can be called; an entry that fails does not stop the rest.
  var API = { clear: window.clear, deletePoint: window.deletePoint, SetCenter: window.SetCenter,
              CenterPoint: window.CenterPoint, tanks: window.tanks };
  window.velkApply = function (text) {
    var calls;
    try { calls = JSON.parse(String(text)); } catch (e) { return 0; }
    if (!Array.isArray(calls)) { return 0; }
    var done = 0;
    calls.forEach(function (call) {
      if (!Array.isArray(call) || !Object.prototype.hasOwnProperty.call(API, call[0])) { return; }
      try { API[call[0]].apply(null, call.slice(1)); done++; } catch (e) { /* next call */ }
    });
    return done;
  };

  // What the page draws, for the tests: the base layer, its datum and each tank's place on it.
  window.velkMapState = function () {
    var at = {};
    for (var g in byGps) {
      var m = byGps[g].marker;
      if (m) { at[g] = [m.getLatLng().lng, m.getLatLng().lat]; }
    }
    return JSON.stringify({ base: tileUrl && tiles.state !== 'failed' ? 'tiles' : 'offline',
                            state: tileUrl && tiles.state !== 'failed' ? tiles.state : offline.state,
                            datum: baseDatum, zoom: map.getZoom(), markers: at,
                            bounds: [map.getBounds().getWest(), map.getBounds().getSouth(),
                                     map.getBounds().getEast(), map.getBounds().getNorth()] });
  };

  if (tileUrl) { startTiles(); } else { startOffline(); }

  // A reload (after a request link) keeps the markers of this session.
  try {
    var kept = JSON.parse(window.sessionStorage.getItem(STORE) || '[]');
    kept.forEach(function (args) { if (args && args.length === 6) { addMarker(args); } });
    window.sessionStorage.removeItem(STORE);
  } catch (e) { /* nothing kept */ }

  var code = new URLSearchParams(window.location.search).get('code');
  if (code && /^\d,[0-9A-Za-z]{1,10}$/.test(code)) {
    document.getElementById('CodeType').value = code;
  }
})();

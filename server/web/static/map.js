// The station map: an offline base layer, one marker per tank, and the functions the client calls.
(function () {
  'use strict';

  var CITIES = {
    '宁波': [29.874, 121.556], '杭州': [30.274, 120.155], '上海': [31.230, 121.474], '绍兴': [30.000, 120.580],
    '台州': [28.656, 121.421], '舟山': [29.985, 122.207], '温州': [27.994, 120.699], '嘉兴': [30.746, 120.756],
    '湖州': [30.894, 120.088], '金华': [29.079, 119.647], '苏州': [31.299, 120.585], '南京': [32.060, 118.797],
    '北京': [39.915, 116.404]
  };

  // Rough outlines around the demo station: the coast of the Ningbo area and its islands.
  var OUTLINES = [
    [[30.33, 121.00], [30.30, 121.20], [30.24, 121.38], [30.10, 121.60], [29.98, 121.72], [29.93, 121.86],
     [29.88, 122.02], [29.76, 122.05], [29.62, 121.96], [29.52, 121.95], [29.38, 121.98], [29.20, 121.88],
     [29.10, 121.70], [29.05, 121.55]],
    [[30.05, 122.05], [30.10, 122.20], [30.02, 122.32], [29.93, 122.28], [29.95, 122.10], [30.05, 122.05]],
    [[29.62, 121.45], [29.55, 121.62], [29.50, 121.78], [29.56, 121.80], [29.62, 121.66], [29.66, 121.50]]
  ];

  var map = L.map('map', { zoomControl: true, attributionControl: false, minZoom: 4, maxZoom: 18 })
    .setView(CITIES['宁波'], 11);

  var Grid = L.GridLayer.extend({
    createTile: function (coords) {
      var tile = document.createElement('canvas');
      var size = this.getTileSize();
      tile.width = size.x;
      tile.height = size.y;
      var g = tile.getContext('2d');
      g.fillStyle = '#eef2ea';
      g.fillRect(0, 0, size.x, size.y);
      g.strokeStyle = '#d3dbe3';
      g.lineWidth = 1;
      for (var i = 0; i <= size.x; i += 64) {
        g.beginPath(); g.moveTo(i + 0.5, 0); g.lineTo(i + 0.5, size.y); g.stroke();
        g.beginPath(); g.moveTo(0, i + 0.5); g.lineTo(size.x, i + 0.5); g.stroke();
      }
      g.strokeStyle = '#b8c4cf';
      g.strokeRect(0.5, 0.5, size.x - 1, size.y - 1);
      return tile;
    }
  });
  new Grid().addTo(map);
  OUTLINES.forEach(function (line) {
    L.polyline(line, { color: '#6f9fc8', weight: 2, opacity: 0.8, interactive: false }).addTo(map);
  });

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
    var slot = lat.toFixed(4) + ',' + lng.toFixed(4);
    var moved = entry.slot !== slot;
    if (moved) {
      releaseSlot(entry);
      entry.slot = slot;
      entry.at = spread(lat, lng, slot);
    }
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
    if (c) { map.setView(c, map.getZoom() < 10 ? 11 : map.getZoom()); }
  };

  window.CenterPoint = function (lng, lat, level) {
    lng = Number(lng); lat = Number(lat); level = parseInt(level, 10);
    if (!isFinite(lng) || !isFinite(lat)) { return; }
    map.setView([lat, lng], isFinite(level) && level > 0 ? level : map.getZoom());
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

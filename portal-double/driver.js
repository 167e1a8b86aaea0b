// The double's page driver: tells the double what a real portal could see of this page (its
// load events, the value attributes of the login fields, whether the sub-menu is visible, script
// errors) and carries out the test's clicks and navigations. Plain JavaScript, because it must
// also work on pages without jQuery; it loads first so that it sees the page's earliest errors.
(function () {
  "use strict";

  var pageId = Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 10);
  // A window opened by script is a popup, whatever page it shows.
  var role = location.pathname === "/Popup" || (window.top === window && window.opener) ? "popup" : "main";
  var counter = 0;
  var pending = [];
  var sending = false;
  var last = null;

  function attribute(id) {
    var element = document.getElementById(id);
    return element ? element.getAttribute("value") : null;
  }

  // The same test as jQuery's :visible.
  function subMenuVisible() {
    var element = document.getElementById("mainPageSubMenu");
    if (!element) {
      return null;
    }
    return !!(element.offsetWidth || element.offsetHeight || element.getClientRects().length);
  }

  function snapshot() {
    return {
      user_name: attribute("UserName"),
      password: attribute("Password"),
      sub_menu_visible: subMenuVisible()
    };
  }

  function post(events) {
    return fetch("/__double/record", {
      method: "POST",
      keepalive: true,
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(events)
    });
  }

  // One batch in flight at a time keeps the events of a page in order at the double.
  function flush() {
    if (sending || pending.length === 0) {
      return;
    }
    var batch = pending;
    pending = [];
    sending = true;
    post(batch)
      .catch(function (error) {
        console.error("portal double: events lost: " + error);
      })
      .then(function () {
        sending = false;
        flush();
      });
  }

  function makeEvent(kind, detail) {
    var state = snapshot();
    last = state;
    counter += 1;
    return {
      kind: kind,
      page_id: pageId,
      n: counter,
      href: location.href,
      host: location.host,
      path: location.pathname + location.search + location.hash,
      top: window === window.top,
      role: role,
      opener: !!window.opener,
      has_jquery: typeof window.$ === "function",
      user_name: state.user_name,
      password: state.password,
      sub_menu_visible: state.sub_menu_visible,
      page_time: performance.timeOrigin + performance.now(),
      date_now: Date.now(),
      detail: detail || {}
    };
  }

  function record(kind, detail) {
    pending.push(makeEvent(kind, detail));
    flush();
  }

  function recordChange(cause) {
    var state = snapshot();
    if (
      last === null ||
      state.user_name !== last.user_name ||
      state.password !== last.password ||
      state.sub_menu_visible !== last.sub_menu_visible
    ) {
      record("change", { cause: cause });
    }
  }

  function run(command) {
    if (command.url) {
      record("navigate", { url: command.url });
      location.href = command.url;
    } else if (command.click) {
      var element = document.getElementById(command.click);
      record("click", { id: command.click, found: !!element });
      if (element) {
        element.click();
      }
    } else if (command.script) {
      // The portal's own script doing something a test needs (moving the address, showing the
      // sub-menu again); it runs as page code, with no more rights than the page has.
      record("script", {});
      (0, eval)(command.script);
    } else if (command.close) {
      record("close", {});
      window.close();
    }
  }

  var polling = false;
  function pollNext() {
    if (polling) {
      return;
    }
    polling = true;
    fetch("/__double/next?role=" + role, { cache: "no-store" })
      .then(function (response) {
        return response.json();
      })
      .then(function (answer) {
        if (answer.command) {
          run(answer.command);
        }
      })
      .catch(function (error) {
        console.error("portal double: no command: " + error);
      })
      .then(function () {
        polling = false;
      });
  }

  window.addEventListener("error", function (event) {
    record("error", {
      message: String(event.message),
      source: String(event.filename || ""),
      line: event.lineno || 0
    });
  });
  window.addEventListener("unhandledrejection", function (event) {
    record("error", { message: "unhandled rejection: " + String(event.reason) });
  });

  document.addEventListener("DOMContentLoaded", function () {
    record("domcontentloaded", {});
    new MutationObserver(function () {
      recordChange("mutation");
    }).observe(document.documentElement, { attributes: true, childList: true, subtree: true });
    if (window.KestravaDoubleStill) {
      // A still page: nothing wakes it once it has loaded.
      return;
    }
    // Visibility can also change without a mutation (style sheets, layout).
    setInterval(function () {
      recordChange("poll");
    }, 100);
    if (window === window.top) {
      setInterval(pollNext, 100);
    }
  });
  window.addEventListener("load", function () {
    record("load", {});
  });
  window.addEventListener("pagehide", function () {
    // The page is going away: send what is left now, even beside a batch in flight.
    pending.push(makeEvent("pagehide", {}));
    var batch = pending;
    pending = [];
    post(batch).catch(function (error) {
      console.error("portal double: events lost: " + error);
    });
  });

  // What the page's jQuery is asked to do to the login fields and the sub-menu, in order, as a
  // portal's own script could see it.
  function watchJquery(jq) {
    if (!jq || !jq.fn) {
      return;
    }
    var attr = jq.fn.attr;
    var hide = jq.fn.hide;
    function idOf(set) {
      return set.length ? set[0].id : null;
    }
    jq.fn.attr = function (name, value) {
      if (arguments.length >= 2) {
        record("jquery", { call: "attr", id: idOf(this), name: name, value: value });
      }
      return attr.apply(this, arguments);
    };
    jq.fn.hide = function () {
      record("jquery", { call: "hide", id: idOf(this) });
      return hide.apply(this, arguments);
    };
  }

  window.KestravaDouble = { record: record, watchJquery: watchJquery };
})();

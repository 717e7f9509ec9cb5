var desc='<p>狮峰山脚 明前采摘</p><img src="{{base}}/img/0105_desc1.jpg_.webp"><img src="{{base}}/img/0105_desc2.jpg_.webp"><p><a href="{{base}}/shop.html">进店逛逛</a></p>';
